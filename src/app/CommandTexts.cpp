/*
 * Puts together the messages that depend on a file name or on a version's values; it only returns
 * text.
 */
#include "CommandTexts.h"

#include "FileNames.h"

namespace valdrake::app {

// An empty reason takes its brackets with it: "No copy of a.state could be kept. Save anyway?"
std::string NoCopyQuestion(const std::string& fileName, const std::string& reason) {
    return "No copy of " + BaseName(fileName) + " could be kept" +
           (reason.empty() ? std::string() : " (" + reason + ")") + ". Save anyway?";
}

std::string NoVersionKeptText(const std::string& fileName) {
    return "No earlier version of " + BaseName(fileName) + " is kept.";
}

std::string VersionValuesText(const std::optional<PlayerValues>& values) {
    // Must come before the dereferences below, which are undefined on an empty optional.
    if (!values) {
        return "values unreadable";
    }
    return "Player 1: score " + std::to_string(values->player1Score) + ", lives " +
           std::to_string(values->player1Lives) + "   Player 2: score " +
           std::to_string(values->player2Score) + ", lives " + std::to_string(values->player2Lives);
}

}  // namespace valdrake::app
