#include "FailureText.h"

#include "StateError.h"

namespace valdrake::app {

std::string DisplayText(std::string_view message) {
    std::string text(message);
    // Compared as unsigned bytes, so that a message ending in a character outside ASCII
    // (the last byte of its UTF-8 form is 0x80 or above) gets its full stop too.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

std::string FailureText(const std::exception& error) {
    std::string text = DisplayText(error.what());
    const auto* stateError = dynamic_cast<const StateError*>(&error);
    if (stateError == nullptr || stateError->reason().empty()) {
        return text;
    }
    std::string reason = DisplayText(stateError->reason());
    if (reason.front() >= 'a' && reason.front() <= 'z') {
        reason.front() = static_cast<char>(reason.front() - 'a' + 'A');
    }
    return text + '\n' + reason;
}

}  // namespace valdrake::app
