/*
 * Copies bytes between std::string and std::u8string, whose char8_t type makes
 * std::filesystem::path take them as UTF-8.
 */
#include "Utf8Path.h"

namespace valdrake {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace valdrake
