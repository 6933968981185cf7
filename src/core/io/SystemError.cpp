#include "SystemError.h"

#include <cctype>
#include <cerrno>
#include <optional>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "Utf16.h"
#endif

namespace valdrake {

namespace {

struct Words {
    std::errc condition;
    const char* namedFile;  // nullptr: the system's own text
    const char* keptFile;
};

constexpr Words kWords[] = {
    {std::errc::no_space_on_device, kNoSpaceLeft, kNoSpaceLeft},
#ifdef EDQUOT
    {static_cast<std::errc>(EDQUOT), kNoSpaceLeft, kNoSpaceLeft},
#endif
    {std::errc::permission_denied, kPermissionDenied, kPermissionDenied},
    {std::errc::operation_not_permitted, kPermissionDenied, kPermissionDenied},
    {std::errc::read_only_file_system, "the file system is read-only",
     "the file system is read-only"},
    {std::errc::no_such_file_or_directory, "no such file", "no such file or folder"},
    {std::errc::not_a_directory, "a part of its path is not a folder",
     "a part of the path is not a folder"},
    {std::errc::filename_too_long, "its name is too long", "the path is too long"},
    {std::errc::file_too_large, "the file would be too large", "the file would be too large"},
    {std::errc::resource_unavailable_try_again, kHeldByAnother, nullptr},
    {std::errc::is_a_directory, "it is a folder", nullptr},
    {std::errc::no_such_device_or_address, "it is not a regular file", nullptr},
    {std::errc::no_such_device, "it is not a regular file", nullptr},
};

#ifdef _WIN32
// Windows' own codes in the portable terms above, where they have one.
std::optional<std::errc> PortableCondition(DWORD code) {
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::errc::resource_unavailable_try_again;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return std::errc::no_such_file_or_directory;
        case ERROR_ACCESS_DENIED:
            return std::errc::permission_denied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::errc::no_space_on_device;
        case ERROR_FILENAME_EXCED_RANGE:
            return std::errc::filename_too_long;
        default:
            return std::nullopt;
    }
}

// Windows' own text for a code, as its programs show it, without the closing full stop;
// "system error N" only for a code Windows has no text for.
std::string WindowsText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer),
        0, nullptr);
    std::string text = length == 0 ? std::string() : Utf16ToUtf8(std::wstring_view(buffer, length));
    LocalFree(buffer);
    while (!text.empty() &&
           (std::isspace(static_cast<unsigned char>(text.back())) != 0 || text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(code) : text;
}
#endif

// A reason as the others read: "too many open files", not "Too many open files".
std::string LowerFirst(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

std::string ReasonOf(const std::error_code& error, ReasonSubject subject) {
    std::error_code portable = error;
#ifdef _WIN32
    if (error.category() == std::system_category()) {
        const auto code = static_cast<DWORD>(error.value());
        if (code == ERROR_WRITE_PROTECT) {
            return "the disk is write-protected";
        }
        // A drive, network share or folder on the way that is not there.
        if (code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
            code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME) {
            return subject == ReasonSubject::NamedFile ? "its drive or folder does not exist"
                                                       : "the drive or folder does not exist";
        }
        const std::optional<std::errc> condition = PortableCondition(code);
        if (!condition) {
            return LowerFirst(WindowsText(code));
        }
        portable = std::make_error_code(*condition);
    }
#endif
    for (const Words& words : kWords) {
        if (portable == words.condition) {
            const char* text =
                subject == ReasonSubject::NamedFile ? words.namedFile : words.keptFile;
            if (text != nullptr) {
                return text;
            }
            break;
        }
    }
    // The system's text, in the lower case of the others.
    return LowerFirst(error.message());
}

}  // namespace valdrake
