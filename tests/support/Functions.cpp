/*
 * Every access here goes through ExclusiveFile, with the position checked against the file's
 * length before a byte moves. The word routines are built from the byte routines, so one word
 * costs two separate opens, and a word write costs a third to learn the length. No state is kept
 * between calls.
 */
#include "Functions.h"

#include <array>
#include <limits>

#include "Conversions.h"
#include "ExclusiveFile.h"
#include "StateError.h"

namespace valdrake {

namespace {

// The offset just past the last byte is already outside: in a 10-byte file, position 9 is inside
// and 10 is not.
bool InsideFile(std::int64_t offset, std::uint64_t size) {
    return offset >= 0 && static_cast<std::uint64_t>(offset) < size;
}

std::string OutsideMessage(const char* verb, std::int64_t offset, const std::string& fileName,
                           std::uint64_t size) {
    return std::string("Cannot ") + verb + " position " + IntToStr(offset) + " of file " +
           fileName + ": the file is " + IntToStr(static_cast<std::int64_t>(size)) + " bytes long";
}

// Offsets are 32-bit; the second byte of a word at the very last offset has no position.
std::int32_t HighByteOffset(std::int32_t offset, const char* verb, const std::string& fileName) {
    if (offset == std::numeric_limits<std::int32_t>::max()) {
        // The verb's first letter picks the error kind, so callers must pass "read" or "write".
        // The sum is done in 64 bits because adding 1 to the largest 32-bit offset would overflow;
        // the message then names 2147483648.
        throw StateError(verb[0] == 'r' ? StateErrorKind::ReadFailed : StateErrorKind::WriteFailed,
                         std::string("Cannot ") + verb + " position " +
                             IntToStr(std::int64_t{offset} + 1) + " of file " + fileName);
    }
    return offset + 1;
}

void RequireInRange(int value, int maximum, const char* what) {
    if (value < 0 || value > maximum) {
        throw StateError(
            StateErrorKind::ValueOutOfRange,
            IntToStr(value) + " does not fit in a " + what + " (0 to " + IntToStr(maximum) + ")");
    }
}

}  // namespace

int ReadByteAt(std::int32_t offset, const std::string& fileName) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::Read);
    if (!InsideFile(offset, file.size())) {
        throw StateError(StateErrorKind::ReadFailed,
                         OutsideMessage("read", offset, fileName, file.size()));
    }
    std::array<std::uint8_t, 1> buffer{};
    if (file.readAt(static_cast<std::uint64_t>(offset), buffer) != 1) {
        throw StateError(StateErrorKind::ReadFailed, "Stream read error");
    }
    return buffer[0];
}

void WriteByteAt(std::int32_t offset, const std::string& fileName, int value) {
    RequireInRange(value, 0xFF, "byte");
    ExclusiveFile file(fileName, ExclusiveFile::Mode::Write);
    if (!InsideFile(offset, file.size())) {
        throw StateError(StateErrorKind::WriteFailed,
                         OutsideMessage("write", offset, fileName, file.size()));
    }
    const std::array<std::uint8_t, 1> byte{static_cast<std::uint8_t>(value)};
    if (file.writeAt(static_cast<std::uint64_t>(offset), byte) != 1) {
        throw StateError(StateErrorKind::WriteFailed, "Stream write error");
    }
}

int ReadWordAt(std::int32_t offset, const std::string& fileName) {
    const int low = ReadByteAt(offset, fileName);
    const int high = ReadByteAt(HighByteOffset(offset, "read", fileName), fileName);
    return high * 256 + low;
}

void WriteWordAt(std::int32_t offset, const std::string& fileName, int value) {
    RequireInRange(value, 0xFFFF, "word");
    const std::int32_t highOffset = HighByteOffset(offset, "write", fileName);
    // FileLengthOf has closed the file again by now, which the exclusive opens in WriteByteAt
    // below need.
    const std::uint64_t size = FileLengthOf(fileName);
    for (const std::int32_t position : {offset, highOffset}) {
        if (!InsideFile(position, size)) {
            throw StateError(StateErrorKind::WriteFailed,
                             OutsideMessage("write", position, fileName, size));
        }
    }
    // The range check above makes both halves fit a byte: 1234 is stored as 210 here and 4 at the
    // next position.
    WriteByteAt(offset, fileName, value % 256);
    WriteByteAt(highOffset, fileName, value / 256);
}

std::uint64_t FileLengthOf(const std::string& fileName) {
    // The temporary is destroyed as the return completes, so the caller is free to open the file
    // next.
    return ExclusiveFile(fileName, ExclusiveFile::Mode::Read).size();
}

}  // namespace valdrake
