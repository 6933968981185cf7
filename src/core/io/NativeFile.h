#pragma once

// The system's handle of an open file, as the io wing's platform halves pass it between
// them: a descriptor on POSIX systems, a HANDLE on Windows.

namespace valdrake {

#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

}  // namespace valdrake
