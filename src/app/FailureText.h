#pragma once

// How a failure is worded in the window's message boxes.

#include <exception>
#include <string>
#include <string_view>

namespace valdrake::app {

// The message with a full stop appended when its last character sorts after "."
// ("Stream write error" becomes "Stream write error.", "... value" gets one, a message
// ending in a quote or a full stop does not).
std::string DisplayText(std::string_view message);

// The text of the error box for `error`: its message by the rule above, and where the
// system gave a reason (StateError::reason()), that reason as a second line, begun
// with a capital and ended the same way ("Cannot open file a.zst.\nNo such file.").
std::string FailureText(const std::exception& error);

// For a failure that is not a std::exception.
inline constexpr const char* kUnexpectedFailure = "Unexpected failure";

}  // namespace valdrake::app
