/*
 * Converts text between UTF-8 and UTF-16 through the Windows API, each way in two calls: one to
 * measure, one to fill a string of that size.
 */
#include "Utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace valdrake {

std::wstring Utf8ToUtf16(std::string_view utf8, InvalidUtf8 invalid) {
    if (utf8.empty()) {
        return {};
    }
    const DWORD flags = invalid == InvalidUtf8::Refuse ? MB_ERR_INVALID_CHARS : 0;
    // The explicit byte count means no terminator is needed or counted: the two bytes C3 A9 give
    // length 1. Zero means failure, such as refused bytes.
    const int length =
        MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string Utf16ToUtf8(std::wstring_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    // Sized in bytes, not UTF-16 units: U+20AC is one unit but takes three.
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

}  // namespace valdrake
