// The exclusive file on Windows: held with no sharing, so nobody else can open, rename or
// delete it while we hold it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

#include "DeviceNames.h"
#include "DurableWrite.h"
#include "ExclusiveFile.h"
#include "ExclusiveFileErrors.h"
#include "FaultSeams.h"
#include "StateError.h"
#include "SystemError.h"
#include "TemporaryFiles.h"
#include "UninterruptibleSection.h"
#include "Utf16.h"

namespace valdrake {

namespace {

// The code goes in under system_category because ReasonOf translates Windows codes only there: 32,
// a sharing violation, becomes kHeldByAnother, while the generic category would read 32 as a
// broken pipe.
std::string ReasonFor(DWORD error) {
    return ReasonOf({static_cast<int>(error), std::system_category()}, ReasonSubject::NamedFile);
}

// Moves the handle's single file pointer, counted from the start of the file. An offset past the
// end is accepted; one above the signed 64-bit range turns negative and the system refuses it.
bool SeekTo(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::string& path, Mode mode) : path_(path) {
    // Opened, such a name would be a console or a port: refused before anything is opened.
    if (NamesDevice(path)) {
        ThrowCannotOpen(path, kNamesDevice);
    }
    const std::wstring widePath = Utf8ToUtf16(path);
    if (widePath.empty()) {
        ThrowCannotOpen(path, "no such file");
    }
    const DWORD access = mode == Mode::Read    ? GENERIC_READ
                         : mode == Mode::Write ? GENERIC_WRITE
                                               : GENERIC_READ | GENERIC_WRITE;
    // Share mode 0: while we hold the file nobody else may open, rename or delete it,
    // and we cannot open it while the emulator or another program holds it. So the
    // path names what we opened for as long as we hold it.
    HANDLE handle = CreateFileW(widePath.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read before GetFileAttributesW, which can overwrite the last error. The attributes are
        // needed because opening a folder this way reports only that access is denied.
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ThrowCannotOpen(path, "it is a folder");
        }
        ThrowCannotOpen(path, ReasonFor(error));
    }
    seams::Reach(seams::Point::AfterOpen);
    BY_HANDLE_FILE_INFORMATION info;
    // Closed by hand on failure: handle_ is not set yet, and no destructor runs for an object
    // whose constructor throws.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        CloseHandle(handle);
        ThrowCannotOpen(path, "it is not a regular file");
    }
    handle_ = handle;
    // Each high half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    stamp_.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    stamp_.modified =
        static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                  info.ftLastWriteTime.dwLowDateTime);
    // File indexes are unique only within one volume, so the volume's serial number is mixed into
    // the upper half. Index 0x00010000'0000002A on volume 0x1234ABCD gives 0x1235ABCD'0000002A.
    stamp_.identity = (std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) ^
                      (std::uint64_t{info.dwVolumeSerialNumber} << 32);
}

// Closing the handle also ends the exclusion of other programs. A null handle_ means nothing is
// held, so a second call does nothing.
void ExclusiveFile::release() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

// Needs no look at the path: the open handle is itself the proof, and after release() the answer
// is false.
bool ExclusiveFile::stillNamedByPath() const {
    return handle_ != nullptr;
}

bool ExclusiveFile::isOpen() const {
    return handle_ != nullptr;
}

// Gives the identity stamped by the constructor, without asking the system again.
std::optional<std::uint64_t> ExclusiveFile::identityNamedByPath() const {
    return stamp_.identity;
}

// Turns a StateError from StampOf into "no identity"; other exceptions pass through.
std::optional<std::uint64_t> IdentityAt(const std::string& path) {
    try {
        return StampOf(path).identity;
    } catch (const StateError&) {
        return std::nullopt;
    }
}

// Asks the system each time, so it follows writes made since the open, which stamp_.size does not.
// A failed query also gives 0 and leaves lastReason_ alone.
std::uint64_t ExclusiveFile::currentSize() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Writes the new content in full to a temporary beside the file, then renames it over the path, so
// a failure before the rename leaves the old content untouched. The handle is given up on the way:
// once release() has run, isOpen() is false whether or not the rename succeeds.
void ExclusiveFile::replaceContents(std::span<const std::uint8_t> bytes) {
    const std::wstring target = Utf8ToUtf16(path_);

    UninterruptibleSection uninterruptible;
    // Runs before the new temporary is made, so this clearing cannot meet it.
    RemoveStaleTemporaries(FolderOf(path_), BaseName(path_));

    std::string temporaryName;
    std::error_code makeError;
    const std::optional<NativeFile> made =
        MakeTemporaryBeside(FolderOf(path_), BaseName(path_), temporaryName, makeError);
    if (!made) {
        ThrowCannotReplace(
            path_, "a new file cannot be made beside it",
            makeError ? ReasonOf(makeError, ReasonSubject::NamedFile) : std::string());
    }
    const HANDLE out = static_cast<HANDLE>(*made);
    const std::wstring temporary = Utf8ToUtf16(temporaryName);
    const std::error_code writeError = WriteAndFlush(out, bytes);
    // Closed before the deletion or the rename below, either of which an open handle could block.
    CloseHandle(out);
    if (writeError) {
        DeleteFileW(temporary.c_str());
        ThrowCannotReplace(path_, kContentNotWritten,
                           ReasonFor(static_cast<DWORD>(writeError.value())));
    }
    seams::Reach(seams::Point::BeforeReplace);
    // Our own handle shares nothing, so Windows would refuse to replace the file while we hold it.
    // It is let go only now, with the new content flushed, to keep the unguarded time short.
    release();
    seams::Reach(seams::Point::BeforeRename);
    std::error_code renameError;
    if (!RenameReplacing(temporary, target, renameError)) {
        DeleteFileW(temporary.c_str());
        ThrowCannotReplace(path_, "it cannot be replaced",
                           ReasonFor(static_cast<DWORD>(renameError.value())));
    }
}

// Windows flushes only a handle with write access, so a file opened with Mode::Read gets false
// here and a reason in lastReason_.
bool ExclusiveFile::flush() {
    if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
        lastReason_ = ReasonFor(GetLastError());
        return false;
    }
    return true;
}

bool ExclusiveFile::takeWriteLease() {
    // Opened with no sharing: nobody else can open or truncate the file while we hold it.
    return true;
}

// Nobody else can open the state while a save holds it; a user's own versions cover it.
bool ExclusiveFile::setNote(const std::string&) {
    return false;
}

std::optional<std::string> ExclusiveFile::note() {
    return std::nullopt;
}

void ExclusiveFile::clearNote() {}

// Nothing to give back: the exclusion comes from the open handle and lasts until release().
void ExclusiveFile::dropWriteLease() {}

// Returns the bytes actually read, fewer than asked near the end: 4 bytes wanted at offset 8 of a
// 10-byte file give 2. Zero means either the end of the file or a failure, and only a failure sets
// lastReason_.
std::size_t ExclusiveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    DWORD done = 0;
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !ReadFile(static_cast<HANDLE>(handle_), buffer.data(), static_cast<DWORD>(buffer.size()),
                  &done, nullptr)) {
        lastReason_ = ReasonFor(GetLastError());
        return 0;
    }
    return done;
}

std::size_t ExclusiveFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    DWORD done = 0;
    // A failed seek skips the write, so nothing lands at a stale position and GetLastError belongs
    // to the step that failed. Writing past the end makes the file longer.
    if (!SeekTo(static_cast<HANDLE>(handle_), offset) ||
        !WriteFile(static_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()),
                   &done, nullptr)) {
        lastReason_ = ReasonFor(GetLastError());
        return 0;
    }
    return done;
}

}  // namespace valdrake
