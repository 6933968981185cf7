#pragma once

// Small helpers for the save-state parsers: signatures at the start of a byte range,
// and little-endian numbers.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace valdrake {

// Whether `bytes` begins with the bytes of `magic`.
inline bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// The caller has checked that the bytes are there.
inline std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

inline std::uint64_t ReadLe64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint64_t{ReadLe32(bytes, at)} | std::uint64_t{ReadLe32(bytes, at + 4)} << 32;
}

inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline void AppendLe64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    AppendLe32(out, static_cast<std::uint32_t>(value));
    AppendLe32(out, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace valdrake
