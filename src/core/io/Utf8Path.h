#pragma once

// Paths and the program's own text, UTF-8: on Windows the narrow string of a path would be
// taken in the local code page, so every path the core makes from text, or shows as text,
// goes through these.

#include <filesystem>
#include <string>

namespace valdrake {

// A path as the file system takes it, from UTF-8, and back.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace valdrake
