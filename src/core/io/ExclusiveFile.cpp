// The exclusive file's portable part; the platform's own is in ExclusiveFilePosix.cpp or
// ExclusiveFileWindows.cpp, which CMake chooses.

#include "ExclusiveFile.h"

#include "ExclusiveFileErrors.h"
#include "StateError.h"

namespace valdrake {

// Turns failures to open or replace a state into exceptions, and builds whole-file reading and
// stamping on ExclusiveFile's own open and readAt.
void ThrowCannotOpen(const std::string& path, const std::string& reason) {
    throw StateError(StateErrorKind::CannotOpen, "Cannot open file " + path, reason);
}

void ThrowCannotReplace(const std::string& path, const std::string& why,
                        const std::string& reason) {
    throw CannotWrite(path, why, reason);
}

ExclusiveFile::~ExclusiveFile() {
    release();
}

std::vector<std::uint8_t> ExclusiveFile::readAll() {
    // Sized by the length seen at opening: a file that has shrunk since gives a short read and
    // throws, while bytes added since are not read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stamp_.size));
    if (readAt(0, bytes) != bytes.size()) {
        throw StateError(StateErrorKind::ReadFailed, "Stream read error",
                         path_ + ": " + lastReason_);
    }
    return bytes;
}

FileStamp StampOf(const std::string& path) {
    // The temporary object lives until the stamp is returned, then its destructor lets the file
    // go.
    return ExclusiveFile(path, ExclusiveFile::Mode::Read).stamp();
}

}  // namespace valdrake
