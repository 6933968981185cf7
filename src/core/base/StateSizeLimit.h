#pragma once

// The largest state the program reads: a bound on every length read from a file or
// unpacked from one, and on every version kept.

#include <cstddef>

namespace valdrake {

// Decompressed states larger than this are refused: a SNES state is well under a
// megabyte, and the limit keeps a damaged or hostile file from exhausting memory.
inline constexpr std::size_t kMaxStateSize = 64u * 1024 * 1024;

}  // namespace valdrake
