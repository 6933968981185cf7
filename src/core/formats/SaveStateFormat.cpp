#include "SaveStateFormat.h"

#include <algorithm>
#include <array>

#include "ByteOrder.h"
#include "Compression.h"
#include "ExclusiveFile.h"
#include "StateError.h"
#include "WholeFileFormat.h"
#include "ZsnesFormat.h"

namespace valdrake {

namespace {

constexpr Emulator kEmulators[] = {
    {"ZSNES", "ZSNES Save States (*zs*)", "*.zs*"},
    {"Snes9x", "Snes9x Save States", "*.0[0-9][0-9] *.frz *.oops *.undo"},
    {"RetroArch", "RetroArch Save States", "*.state *.state[0-9]* *.state.auto"},
    {"Mednafen", "Mednafen Save States", "*.mc? *.mca"},
    {"Mesen", "Mesen Save States", "*.mss"},
};

using Claim = WholeFileFormat::UnknownContent;

// Every form of every emulator's states. A wrapper that several emulators use is
// claimed, when its content is of no known kind, by the first form listed with it.
const ZsnesFormat kZsnes;
const WholeFileFormat kSnes9x("snes9x", "Snes9x", Packing::None, {Container::Snes9xStream});
const WholeFileFormat kSnes9xGzip("snes9x-gzip", "Snes9x (gzip)", Packing::Gzip,
                                  {Container::Snes9xStream}, Claim::Claim);
const WholeFileFormat kRetroArch("retroarch", "RetroArch", Packing::None, {Container::RetroArch});
const WholeFileFormat kRetroArchRzip("retroarch-rzip", "RetroArch (RZIP)", Packing::Rzip,
                                     {Container::RetroArch, Container::Snes9xStream}, Claim::Claim);
const WholeFileFormat kRetroArchMercury("retroarch-bsnes-mercury", "RetroArch (bsnes-mercury)",
                                        Packing::None, {Container::RetroArchBsnesMercury});
const WholeFileFormat kRetroArchMercuryRzip("retroarch-bsnes-mercury-rzip",
                                            "RetroArch (bsnes-mercury, RZIP)", Packing::Rzip,
                                            {Container::RetroArchBsnesMercury});
const WholeFileFormat kMednafen("mednafen", "Mednafen", Packing::None, {Container::Mednafen});
const WholeFileFormat kMednafenGzip("mednafen-gzip", "Mednafen (gzip)", Packing::Gzip,
                                    {Container::Mednafen});
const WholeFileFormat kMesen("mesen", "Mesen", Packing::Mesen, {Container::Mesen}, Claim::Claim);

constexpr const SaveStateFormat* kFormats[] = {
    &kZsnes,
    &kSnes9x,
    &kSnes9xGzip,
    &kRetroArch,
    &kRetroArchRzip,
    &kRetroArchMercury,
    &kRetroArchMercuryRzip,
    &kMednafen,
    &kMednafenGzip,
    &kMesen,
};

// Kinds of state that are recognised but cannot be edited, and why.
struct RefusedKind {
    std::string_view magic;
    std::string_view reason;
};

constexpr RefusedKind kRefusedKinds[] = {
    {"#!snes9x:", "is a state of a very old Snes9x version, which this program cannot edit"},
    {"BST1",
     "is a bsnes, higan or ares state; those are tied to one emulator version, and this "
     "program cannot edit them"},
};

// "A, B, C or D"
std::string EmulatorNames(std::string_view lastJoin) {
    std::string names;
    for (std::size_t i = 0; i < std::size(kEmulators); ++i) {
        if (i > 0) {
            names += i + 1 == std::size(kEmulators) ? lastJoin : ", ";
        }
        names += kEmulators[i].name;
    }
    return names;
}

}  // namespace

std::span<const SaveStateFormat* const> KnownFormats() {
    return kFormats;
}

std::span<const Emulator> KnownEmulators() {
    return kEmulators;
}

std::string SupportedEmulatorsLine() {
    return "Supports " + EmulatorNames(" and ") + " save states.";
}

const SaveStateFormat* RecogniseState(std::span<const std::uint8_t> state) {
    const auto head = state.first(std::min(state.size(), kHeadLength));
    for (const SaveStateFormat* format : KnownFormats()) {
        if (format->recognise(head, state.size()) == SaveStateFormat::Match::Yes) {
            return format;
        }
    }
    return nullptr;
}

const SaveStateFormat* FormatWithId(std::string_view id) {
    for (const SaveStateFormat* format : KnownFormats()) {
        if (format->id() == id) {
            return format;
        }
    }
    return nullptr;
}

const SaveStateFormat& DetectFormat(const std::string& fileName) {
    ExclusiveFile file(fileName, ExclusiveFile::Mode::Read);
    return DetectFormat(file);
}

const SaveStateFormat& DetectFormat(ExclusiveFile& file) {
    const std::string& fileName = file.path();
    // The length as the lock found it; in-place writes check it again as they go.
    const std::uint64_t size = file.size();
    // A few kilobytes tell a plain state; a compressed one needs the start of its first
    // chunk unpacked to see what it holds, so more of it is read.
    std::vector<std::uint8_t> head(std::min<std::uint64_t>(size, kPlainHeadLength));
    head.resize(file.readAt(0, head));
    if (PackingOf(head) != Packing::None && size > head.size()) {
        head.resize(std::min<std::uint64_t>(size, kHeadLength));
        head.resize(file.readAt(0, head));
    }
    for (const SaveStateFormat* format : KnownFormats()) {
        switch (format->recognise(head, size)) {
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
    for (const RefusedKind& refused : kRefusedKinds) {
        if (StartsWith(head, refused.magic)) {
            throw StateError(StateErrorKind::NotASaveState,
                             "The file " + fileName + " " + std::string(refused.reason));
        }
    }
    throw StateError(StateErrorKind::NotASaveState,
                     "The file " + fileName + " is not a " + EmulatorNames(" or ") + " save state");
}

}  // namespace valdrake
