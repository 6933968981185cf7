#pragma once

#include <stdexcept>
#include <string>

namespace valdrake {

// A layer of a save state (compression, container, the emulator's block stream) that does
// not add up. Caught by the save-state format and reported with the file's name.
class LayerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Decompressed states larger than this are refused: a SNES state is well under a
// megabyte, and the limit keeps a damaged or hostile file from exhausting memory.
inline constexpr std::size_t kMaxStateSize = 64u * 1024 * 1024;

}  // namespace valdrake
