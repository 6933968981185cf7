#pragma once

// The new files a replacement writes beside a state before putting them in its place:
// how they are named, and how those that killed saves left behind are removed.

#include <string>

#include "FileNames.h"

namespace valdrake {

// The name the new file of a replacement starts with, for a state named `baseName`:
// recognisable, tied to that state, and short whatever the state's name.
std::string TemporaryPrefix(const std::string& baseName);

// Whether `name` is a new file that a save of the state `baseName` made, by today's
// naming (`prefix`, its TemporaryPrefix, and six characters) or by earlier releases'
// ("NAME.valdrake-" and six).
bool IsTemporaryOf(const std::string& name, const std::string& prefix, const std::string& baseName);

// Removes from `folder` ("" for the current one) the new files that saves of the state
// `baseName` left when they were killed outright; a save still running keeps its own.
// Call it with the state itself held for writing, so that no save of it can be starting;
// a save that can still meet a sweep (another state was put at the path while one of
// the two was held) makes its file again when the sweep took it.
void RemoveStaleTemporaries(const std::string& folder, const std::string& baseName);

}  // namespace valdrake
