#pragma once

// How the exclusive file's platform parts fail: the same StateError, with the same words,
// whichever system they run on.

#include <string>

#include "SystemError.h"  // the reasons

namespace valdrake {

// StateError(CannotOpen) "Cannot open file <path>", with the reason.
[[noreturn]] void ThrowCannotOpen(const std::string& path, const std::string& reason);

// StateError(WriteFailed) "Cannot write file <path>: <why>", with the system's reason if any.
[[noreturn]] void ThrowCannotReplace(const std::string& path, const std::string& why,
                                     const std::string& reason = {});

}  // namespace valdrake
