// The system's reasons for a failure in the words of the program's messages: the ones the
// program words itself, and on Windows every other code in Windows' own text, never a bare
// number where Windows has words for it.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "PrivateFolders.h"
#include "SystemError.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace valdrake {
namespace {

struct Case {
    std::error_code error;
    ReasonSubject subject;
    std::string reason;
    // Wine's own text, where it words a code otherwise than Windows.
    std::string underWine = {};
};

TEST(SystemError, ReasonsReadInTheProgramsWords) {
    const Case cases[] = {
        {std::make_error_code(std::errc::no_space_on_device), ReasonSubject::KeptFile,
         "no space left on the disk"},
        {std::make_error_code(std::errc::permission_denied), ReasonSubject::NamedFile,
         "permission denied"},
        {std::make_error_code(std::errc::no_such_file_or_directory), ReasonSubject::NamedFile,
         "no such file"},
        {std::make_error_code(std::errc::no_such_file_or_directory), ReasonSubject::KeptFile,
         "no such file or folder"},
        {std::make_error_code(std::errc::filename_too_long), ReasonSubject::KeptFile,
         "the path is too long"},
        // No words of the program's own: the system's, in lower case.
        {std::error_code(EMFILE, std::generic_category()), ReasonSubject::KeptFile,
         "too many open files"},
#ifdef _WIN32
        {std::error_code(ERROR_ACCESS_DENIED, std::system_category()), ReasonSubject::NamedFile,
         "permission denied"},
        {std::error_code(ERROR_WRITE_PROTECT, std::system_category()), ReasonSubject::NamedFile,
         "the disk is write-protected"},
        // A drive or folder that is not there, never "no such file" or "too long".
        {std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()), ReasonSubject::NamedFile,
         "its drive or folder does not exist"},
        {std::error_code(ERROR_INVALID_DRIVE, std::system_category()), ReasonSubject::KeptFile,
         "the drive or folder does not exist"},
        {std::error_code(ERROR_BAD_NETPATH, std::system_category()), ReasonSubject::KeptFile,
         "the drive or folder does not exist"},
        // Windows' own text, without its full stop.
        {std::error_code(ERROR_NOT_READY, std::system_category()), ReasonSubject::NamedFile,
         "the device is not ready", "not ready"},
        {std::error_code(ERROR_INVALID_HANDLE, std::system_category()), ReasonSubject::NamedFile,
         "the handle is invalid", "invalid handle"},
        // A code Windows has no text for.
        {std::error_code(0x2000ABCD, std::system_category()), ReasonSubject::NamedFile,
         "system error 536914893"},
#endif
    };
    for (const Case& c : cases) {
        const std::string reason = ReasonOf(c.error, c.subject);
        if (c.underWine.empty() || reason != c.underWine) {
            EXPECT_EQ(reason, c.reason) << c.error.message();
        }
    }
}

#ifdef _WIN32
// The versions' folder on a drive that is not there (LOCALAPPDATA=Q:\Local) is said to be
// missing, not to have too long a path.
TEST(SystemError, AMissingDriveIsSaidToBeMissing) {
    const DWORD drives = GetLogicalDrives();
    char letter = 'Z';
    while (letter > 'D' && (drives & (1u << (letter - 'A'))) != 0) {
        --letter;
    }
    ASSERT_EQ(drives & (1u << (letter - 'A')), 0u) << "every drive letter is taken";
    const std::wstring folder =
        std::wstring(1, static_cast<wchar_t>(letter)) + L":\\Local\\Valdrake Hacker";
    try {
        MakePrivateFolders(folder);
        ADD_FAILURE() << "a folder was made on a drive that is not there";
    } catch (const std::system_error& error) {
        EXPECT_EQ(ReasonOf(error.code()), "the drive or folder does not exist");
    }
}
#endif

}  // namespace
}  // namespace valdrake
