#pragma once

// The one place where the system's reason for a failure (errno, or GetLastError() on
// Windows, carried by a std::error_code) becomes the words of the program's messages:
// "no space left on the disk", "permission denied", "another program has it open"...

#include <string>
#include <system_error>

#include "StateError.h"  // the reasons every face words alike

namespace valdrake {

// Whom a reason speaks of, where the words differ.
enum class ReasonSubject {
    // The file the message names, a state: "no such file", "a part of its path is not a
    // folder", "its name is too long", "it is a folder", on Windows "its drive or folder
    // does not exist".
    NamedFile,
    // A file the program keeps beside it, which the message does not name: "no such file
    // or folder", "a part of the path is not a folder", "the path is too long", on Windows
    // "the drive or folder does not exist".
    KeptFile,
};

// The reason, in lower case; the system's own text where the program has no words of its
// own (on Windows, FormatMessage's; "system error N" only for a code Windows has no text
// for).
std::string ReasonOf(const std::error_code& error, ReasonSubject subject = ReasonSubject::KeptFile);

}  // namespace valdrake
