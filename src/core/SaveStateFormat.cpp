/*
 * Decides which registered format can handle a save state by looking at its length and first
 * bytes. The path overload opens the file and hands it to the open-file overload, which asks each
 * format in list order and stops at the first claim. Signatures of known but uneditable states are
 * consulted only after every format has declined.
 */
#include "SaveStateFormat.h"

#include <algorithm>
#include <array>

#include "ByteOrder.h"
#include "ExclusiveFile.h"
#include "StateError.h"
#include "WholeFileFormat.h"
#include "ZsnesFormat.h"

namespace valdrake {

namespace {

// Kinds of state that are recognised but cannot be edited, and why.
struct RefusedKind {
    std::string_view magic;
    // Completes the sentence "The file NAME ...", so it starts with a verb and has no full stop.
    std::string_view reason;
};

// A magic longer than kHeadLength could never match, since only that many bytes are read.
constexpr RefusedKind kRefusedKinds[] = {
    {"#!snes9x:", "is a state of a very old Snes9x version, which this program cannot edit"},
    {"BST1",
     "is a bsnes, higan or ares state; those are tied to one emulator version, and this "
     "program cannot edit them"},
};

}  // namespace

std::span<const SaveStateFormat* const> KnownFormats() {
    // Static, because the returned span and the references taken from it outlive the call.
    static const ZsnesFormat zsnes;
    static const std::array<const SaveStateFormat*, 5> formats{
        &zsnes, &Snes9xFormat(), &Snes9xGzipFormat(), &RetroArchFormat(), &RetroArchRzipFormat()};
    return formats;
}

const SaveStateFormat& DetectFormat(const std::string& fileName) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::Read);
    return DetectFormat(file);
}

const SaveStateFormat& DetectFormat(ExclusiveFile& file) {
    const std::string& fileName = file.path();
    std::array<std::uint8_t, kHeadLength> head{};
    // The length as the lock found it; in-place writes check it again as they go.
    const std::uint64_t size = file.size();
    const std::size_t headLength = file.readAt(0, head);
    // Covers only the bytes actually read: a 3-byte file gives a 3-byte span, so the array's zero
    // padding is never compared and "BST1" cannot match.
    const std::span<const std::uint8_t> headBytes(head.data(), headLength);
    for (const SaveStateFormat* format : KnownFormats()) {
        switch (format->recognise(headBytes, size)) {
            case SaveStateFormat::Match::Yes:
                return *format;
            // The signature has already settled the format, so the search ends here with a message
            // more exact than the general one below.
            case SaveStateFormat::Match::TooShort:
                throw StateError(StateErrorKind::NotASaveState,
                                 "The file " + fileName + " is too short to be a " +
                                     std::string(format->name()) + " save state");
            case SaveStateFormat::Match::No:
                break;
        }
    }
    for (const RefusedKind& refused : kRefusedKinds) {
        if (StartsWith(headBytes, refused.magic)) {
            throw StateError(StateErrorKind::NotASaveState,
                             "The file " + fileName + " " + std::string(refused.reason));
        }
    }
    throw StateError(StateErrorKind::NotASaveState,
                     "The file " + fileName + " is not a ZSNES, Snes9x or RetroArch save state");
}

}  // namespace valdrake
