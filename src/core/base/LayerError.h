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

}  // namespace valdrake
