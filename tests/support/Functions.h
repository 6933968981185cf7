#pragma once

// Byte and word access at absolute positions of a save-state file, for the tests, which
// look at and change single bytes of a file with them: the program's own reads and writes
// go through the formats (StateFile.h), so these live in a test-only library. Every call
// opens the file exclusively, transfers its data and closes the file again before
// returning, on every path out, so the file is never held open while the user or the
// emulator is busy with it.
//
// Failures throw StateError:
//   "Cannot open file <path>"   missing, no access, held by another program, not a regular file
//   "Stream write error"        a write that moved no byte
// A position outside the file is refused for reads and writes alike, so a write never
// lengthens a file; a value that does not fit a byte (or a word) is refused before the
// file is opened.

#include <cstdint>
#include <string>

namespace valdrake {

// The byte at `offset`, 0..255.
int ReadByteAt(std::int32_t offset, const std::string& fileName);

// Writes `value` (0..255) at `offset`.
void WriteByteAt(std::int32_t offset, const std::string& fileName, int value);

// The 16-bit value stored low byte first at `offset`: byte(offset + 1) * 256 + byte(offset).
// The two bytes are read by two separate accesses, low byte first.
int ReadWordAt(std::int32_t offset, const std::string& fileName);

// Writes `value` (0..65535) low byte first: value % 256 at `offset`, then value / 256 at
// `offset + 1`, by two separate accesses. Both positions are checked before the first
// write, so a word that would run past the end of the file writes nothing.
void WriteWordAt(std::int32_t offset, const std::string& fileName, int value);

// The length of the file in bytes, under the same exclusive open as the routines above.
std::uint64_t FileLengthOf(const std::string& fileName);

}  // namespace valdrake
