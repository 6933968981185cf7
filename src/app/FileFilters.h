#pragma once

// The entries of the Load dialog's file-type list, ZSNES first as it always has been.
// States are recognised by their content, so the filters only help to find them.

#include <string>
#include <string_view>
#include <vector>

namespace valdrake::app {

struct FileFilter {
    std::string description;            // "ZSNES Save States (*zs*)"
    std::vector<std::string> patterns;  // "*.zs*"
};

// The Load dialog's entries: one per emulator in the list of formats, then all files.
std::vector<FileFilter> LoadDialogFilters();

// An entry written the way Qt's file dialogs take it: "Description (pattern pattern ...)".
std::string NameFilter(const FileFilter& filter);

// The same pattern for the Windows open dialog, which knows only "*" and "?": a
// bracketed set of characters ("[0-9]") stands for any one character there.
std::string WindowsPattern(std::string_view pattern);

}  // namespace valdrake::app
