#pragma once

// UTF-8, the program's own text, to and from UTF-16, Windows' own. Windows only.

#include <string>
#include <string_view>

namespace valdrake {

// Nothing when `utf8` is empty or not valid UTF-8, so that a mangled path names no file.
std::wstring Utf8ToUtf16(std::string_view utf8);

}  // namespace valdrake
