#pragma once

// The new files a replacement writes beside a state before putting them in its place:
// how they are named and made, and how those that killed saves left behind are removed.
// The one maker of such files; the platforms' halves are TemporaryFilesPosix.cpp and
// TemporaryFilesWindows.cpp.

#include <optional>
#include <string>
#include <system_error>

#include "FileNames.h"
#include "NativeFile.h"

namespace valdrake {

// The name the new file of a replacement starts with, for a state named `baseName`:
// recognisable, tied to that state, and short whatever the state's name.
std::string TemporaryPrefix(const std::string& baseName);

// Whether `name` is a new file that a save of the state `baseName` made, by today's
// naming (`prefix`, its TemporaryPrefix, and six characters) or by earlier releases'
// ("NAME.valdrake-" and six).
bool IsTemporaryOf(const std::string& name, const std::string& prefix, const std::string& baseName);

// Makes a new file in `folder` ("" for the current one, else with its separator, as
// FolderOf gives it) for a replacement of the state `baseName`: named by TemporaryPrefix
// and six characters, never over a file that has the name, open to write, and marked in
// use (on POSIX systems a lock, on Windows no sharing) so that no other save's sweep
// takes it for a leftover. `name` receives its path. Where a sweep takes it before it is
// marked (another state was put at the path while one of the two saves held the old one),
// another is made, a few times at most. Nothing when it cannot be made, with the system's
// error, or none when the sweeps kept taking it or every name tried was taken.
std::optional<NativeFile> MakeTemporaryBeside(const std::string& folder,
                                              const std::string& baseName, std::string& name,
                                              std::error_code& error);

// Removes from `folder` ("" for the current one) the new files that saves of the state
// `baseName` left when they were killed outright; a save still running keeps its own.
// Call it with the state itself held for writing, so that no save of it can be starting;
// a save that can still meet a sweep (another state was put at the path while one of
// the two was held) makes its file again when the sweep took it.
void RemoveStaleTemporaries(const std::string& folder, const std::string& baseName);

}  // namespace valdrake
