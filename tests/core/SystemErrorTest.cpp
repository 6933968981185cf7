// The system's reasons for a failure in the words of the program's messages: the ones the
// program words itself, and on Windows every other code in Windows' own text, never a bare
// number where Windows has words for it.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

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
        // A code Windows has no text for.
        {std::error_code(0x2000ABCD, std::system_category()), ReasonSubject::NamedFile,
         "system error 536914893"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReasonOf(c.error, c.subject), c.reason) << c.error.message();
    }
}

#ifdef _WIN32
// A code with no words of the program's own reads as Windows' own text for it, in lower
// case and without its full stop (Windows and Wine word these differently: "The device is
// not ready." and "Not ready."), never as a number.
TEST(SystemError, OtherWindowsCodesReadAsWindowsOwnText) {
    const struct {
        DWORD code;
        std::vector<std::string> words;
    } cases[] = {
        {ERROR_NOT_READY, {"not ready"}},
        {ERROR_INVALID_HANDLE, {"handle", "invalid"}},
        {ERROR_BAD_NETPATH, {"network"}},
    };
    for (const auto& c : cases) {
        const std::string reason =
            ReasonOf(std::error_code(static_cast<int>(c.code), std::system_category()));
        for (const std::string& word : c.words) {
            EXPECT_NE(reason.find(word), std::string::npos) << c.code << ": " << reason;
        }
        ASSERT_FALSE(reason.empty());
        EXPECT_EQ(reason.find("system error"), std::string::npos) << reason;
        EXPECT_NE(reason.back(), '.') << reason;
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(reason.front()))) << reason;
    }
}
#endif

}  // namespace
}  // namespace valdrake
