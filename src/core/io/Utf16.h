#pragma once

// UTF-8, the program's own text, to and from UTF-16, Windows' own: the one conversion
// of the core, the command-line tool, the Win32 window and its tests. Windows only.

#include <string>
#include <string_view>

namespace valdrake {

// What a conversion to UTF-16 makes of bytes that are not UTF-8.
enum class InvalidUtf8 {
    Refuse,   // nothing at all, so that a mangled path names no file
    Replace,  // U+FFFD in their place, for text that is only shown
};

// Nothing for empty text (or for invalid text that is refused).
std::wstring Utf8ToUtf16(std::string_view utf8, InvalidUtf8 invalid = InvalidUtf8::Refuse);

// An unpaired surrogate, which a Windows name may hold, becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view utf16);

}  // namespace valdrake
