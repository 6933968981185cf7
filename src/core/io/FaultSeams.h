#pragma once

// Points inside a save-state operation where a test can step in: another program
// renaming a file over the state between two steps, a signal arriving while the new
// file is flushed. Timing races by sleeping is luck; these make each race happen every
// time. Nothing is set outside the tests, and an unset point costs one check.

#include <filesystem>
#include <functional>
#include <system_error>

namespace valdrake::seams {

enum class Point {
    AfterOpen,        // the state is open, not yet locked
    Locked,           // an edit holds the state open and locked; interrupted saves are next
    AfterCheck,       // format, length and content checked under the lock; nothing written yet
    TemporaryMade,    // the new file of a replacement is made, not yet marked in use
    BeforeReplace,    // the new file is written and flushed; the rename comes next
    BeforeRename,     // the path was last seen naming the locked state; the rename is next
    BeforeByteWrite,  // a byte's position was checked against the length; its write is next
    VersionFlushed,   // a version of the state is written and flushed; its rename is next
    kCount,
};

// Runs `action` each time the point is reached, until Clear().
void Set(Point point, std::function<void()> action);
// Makes each open of the program's own file `file` (OwnFile, TrustedFiles.h) fail with
// `error`, as it does on Windows while another program holds the file without sharing,
// until Clear(). Where root may read any file, this is the one way to have a version
// that exists and cannot be read.
void RefuseOpen(const std::filesystem::path& file, std::error_code error);
void Clear();

void Reach(Point point);
// The failure RefuseOpen set for `file`, or none.
std::error_code RefusalOf(const std::filesystem::path& file);

}  // namespace valdrake::seams
