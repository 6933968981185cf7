#include "FileFilters.h"

#include "SaveStateFormat.h"

namespace valdrake::app {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

FileFilter ParseNameFilter(std::string_view filter) {
    filter = Trimmed(filter);
    const std::size_t open = filter.rfind('(');
    if (filter.empty() || filter.back() != ')' || open == std::string_view::npos) {
        return {std::string(filter), {"*"}};
    }
    FileFilter parsed{std::string(Trimmed(filter.substr(0, open))), {}};
    std::string_view words = filter.substr(open + 1, filter.size() - open - 2);
    while (!(words = Trimmed(words)).empty()) {
        const std::size_t end = words.find(' ');
        parsed.patterns.emplace_back(words.substr(0, end));
        words = end == std::string_view::npos ? std::string_view() : words.substr(end);
    }
    if (parsed.patterns.empty()) {
        parsed.patterns.emplace_back("*");
    }
    return parsed;
}

std::vector<FileFilter> LoadDialogFilters() {
    std::vector<FileFilter> filters;
    // One entry per emulator from the list of formats, then all files.
    for (const std::string& filter : OpenDialogFilters()) {
        filters.push_back(ParseNameFilter(filter));
    }
    return filters;
}

std::string WindowsPattern(std::string_view pattern) {
    std::string windows;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t close = pattern.find(']', i + 1);
        if (pattern[i] == '[' && close != std::string_view::npos) {
            windows += '?';
            i = close;
        } else {
            windows += pattern[i];
        }
    }
    return windows;
}

}  // namespace valdrake::app
