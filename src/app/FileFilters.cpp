/*
 * Turns the table of known emulators into the Load dialog's entries, and rewrites an entry or
 * pattern in the form each dialog takes.
 */
#include "FileFilters.h"

#include "SaveStateFormat.h"

namespace valdrake::app {

std::vector<FileFilter> LoadDialogFilters() {
    std::vector<FileFilter> filters;
    for (const Emulator& emulator : KnownEmulators()) {
        FileFilter filter{std::string(emulator.filterLabel), {}};
        std::string_view words = emulator.patterns;
        while (!words.empty()) {
            const std::size_t end = words.find(' ');
            // For the last pattern `end` is npos, so substr takes the whole rest. Two spaces in a
            // row would yield an empty pattern.
            filter.patterns.emplace_back(words.substr(0, end));
            words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
        }
        filters.push_back(std::move(filter));
    }
    filters.push_back({"All Files", {"*"}});
    return filters;
}

std::string NameFilter(const FileFilter& filter) {
    std::string text = filter.description + " (";
    for (std::size_t i = 0; i < filter.patterns.size(); ++i) {
        text += (i > 0 ? " " : "") + filter.patterns[i];
    }
    return text + ")";
}

std::string WindowsPattern(std::string_view pattern) {
    std::string windows;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t close = pattern.find(']', i + 1);
        if (pattern[i] == '[' && close != std::string_view::npos) {
            windows += '?';
            // Jumps to the "]", which the loop's ++i then passes: "*.s[0-9]x" gives "*.s?x". A "["
            // without a later "]" is copied as it stands.
            i = close;
        } else {
            windows += pattern[i];
        }
    }
    return windows;
}

}  // namespace valdrake::app
