#pragma once

#include <cstdint>

namespace valdrake {

// One byte an in-place write stores: where, and what.
struct ByteWrite {
    std::uint64_t offset = 0;
    std::uint8_t value = 0;
    friend bool operator==(const ByteWrite&, const ByteWrite&) = default;
};

}  // namespace valdrake
