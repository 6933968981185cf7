#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace valdrake {

// What went wrong, so that front ends can decide how to react (exit status, which
// actions stay enabled) without parsing the message. The message itself is the text
// shown to the user.
enum class StateErrorKind {
    CannotOpen,       // missing, no access, locked by another program, not a regular file
    ReadFailed,       // a read fell short or lies past the end of the file
    WriteFailed,      // a write fell short or would lie past the end of the file
    InvalidInteger,   // text that is not a number, e.g. a packed-decimal digit above 9
    ValueOutOfRange,  // a value that does not fit where it is to be stored
    NotASaveState,    // the file is not a save state this program can edit
    VersionNotKept,   // no copy of the state could be kept before writing it; nothing written
    NoSuchVersion,    // no version of that number is kept
};

// what() is the main message, in the program's own words ("Cannot open file X"); the
// reason, where the system gave one, says why ("another program has it open"). Front
// ends show the reason after the message (command line) or under it (window).
class StateError : public std::runtime_error {
  public:
    StateError(StateErrorKind kind, const std::string& message, std::string reason = {})
        : std::runtime_error(message), kind_(kind), reason_(std::move(reason)) {}

    StateErrorKind kind() const noexcept { return kind_; }
    const std::string& reason() const noexcept { return reason_; }

  private:
    StateErrorKind kind_;
    std::string reason_;
};

// Reasons the system (or, in a browser, the browser) gives for a failure, which every
// face words alike.
inline constexpr const char* kPermissionDenied = "permission denied";
inline constexpr const char* kNoSpaceLeft = "no space left on the disk";
inline constexpr const char* kHeldByAnother = "another program has it open";

// Why a state could not be written, where its new bytes were refused.
inline constexpr const char* kContentNotWritten = "the new content cannot be written";

// A state that cannot be written: "Cannot write file PATH: WHY", and the reason.
inline StateError CannotWrite(const std::string& path, const std::string& why, std::string reason) {
    return StateError(StateErrorKind::WriteFailed, "Cannot write file " + path + ": " + why,
                      std::move(reason));
}

}  // namespace valdrake
