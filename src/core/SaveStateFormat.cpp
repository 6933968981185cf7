#include "SaveStateFormat.h"

#include <array>

#include "ExclusiveFile.h"
#include "StateError.h"
#include "ZsnesFormat.h"

namespace valdrake {

namespace {

// "ZSNES", "ZSNES or Snes9x", "ZSNES, Snes9x or RetroArch".
std::string FormatNames() {
    const auto formats = KnownFormats();
    std::string names;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) {
            names += i + 1 == formats.size() ? " or " : ", ";
        }
        names += formats[i]->name();
    }
    return names;
}

}  // namespace

std::span<const SaveStateFormat* const> KnownFormats() {
    static const ZsnesFormat zsnes;
    static const std::array<const SaveStateFormat*, 1> formats{&zsnes};
    return formats;
}

const SaveStateFormat& DetectFormat(const std::string& fileName) {
    std::array<std::uint8_t, kHeadLength> head{};
    std::uint64_t size = 0;
    std::size_t headLength = 0;
    {
        ExclusiveFile file(fileName, ExclusiveFile::Mode::Read);
        size = file.size();
        headLength = file.readAt(0, head);
    }
    const std::span<const std::uint8_t> headBytes(head.data(), headLength);
    for (const SaveStateFormat* format : KnownFormats()) {
        switch (format->recognise(headBytes, size)) {
            case SaveStateFormat::Match::Yes:
                return *format;
            case SaveStateFormat::Match::TooShort:
                throw StateError(StateErrorKind::NotASaveState,
                                 "The file " + fileName + " is too short to be a " +
                                     std::string(format->name()) + " save state");
            case SaveStateFormat::Match::No:
                break;
        }
    }
    throw StateError(StateErrorKind::NotASaveState,
                     "The file " + fileName + " is not a " + FormatNames() + " save state");
}

}  // namespace valdrake
