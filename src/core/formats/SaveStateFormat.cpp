/*
 * Holds the table of save-state forms and decides which of them a file is, from its first bytes
 * and its length. DetectFormatOf reads a short start, reads a longer one when a packing's magic
 * shows, and passes it to Judged, which returns the matching format or throws a StateError that
 * says why there is none. RecogniseState asks the same formats in the same order but answers
 * nullptr instead of throwing. The lists of packings and containers are gathered from the table of
 * forms, so a new form brings its own along.
 */
#include "SaveStateFormat.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ByteOrder.h"
#include "Compression.h"
#include "StateError.h"
#include "StateSizeLimit.h"
#include "WholeFileFormat.h"
#include "ZsnesFormat.h"

namespace valdrake {

namespace {

// The order here is also the order in which messages name the emulators.
constexpr Emulator kEmulators[] = {
    {"ZSNES", "ZSNES Save States (*zs*)", "*.zs*"},
    {"Snes9x", "Snes9x Save States", "*.0[0-9][0-9] *.frz *.oops *.undo"},
    {"RetroArch", "RetroArch Save States", "*.state *.state[0-9]* *.state.auto"},
    {"Mednafen", "Mednafen Save States", "*.mc? *.mca"},
    {"Mesen", "Mesen Save States", "*.mss"},
};

using Claim = WholeFileFormat::UnknownContent;

// Every form of every emulator's states: the wrapper it comes in and the kinds of content
// it may hold, which say where work RAM lies. A wrapper that several emulators use is claimed, when
// its content is of no known kind, by the first form listed with it.
const ZsnesFormat kZsnes;
const WholeFileFormat kSnes9x("snes9x", "Snes9x", packings::kNone, {&containers::kSnes9xStream});
// Both gzip forms share one packing. This one makes the claim on unknown content, and
// kMednafenGzip does not.
const WholeFileFormat kSnes9xGzip("snes9x-gzip", "Snes9x (gzip)", packings::kGzip,
                                  {&containers::kSnes9xStream}, Claim::Claim);
const WholeFileFormat kRetroArch("retroarch", "RetroArch", packings::kNone,
                                 {&containers::kRetroArch});
// An RZIP file may hold a bare Snes9x stream as well as RetroArch's own container, so both are
// listed here.
const WholeFileFormat kRetroArchRzip("retroarch-rzip", "RetroArch (RZIP)", packings::kRzip,
                                     {&containers::kRetroArch, &containers::kSnes9xStream},
                                     Claim::Claim);
const WholeFileFormat kRetroArchMercury("retroarch-bsnes-mercury", "RetroArch (bsnes-mercury)",
                                        packings::kNone, {&containers::kRetroArchBsnesMercury});
const WholeFileFormat kRetroArchMercuryRzip("retroarch-bsnes-mercury-rzip",
                                            "RetroArch (bsnes-mercury, RZIP)", packings::kRzip,
                                            {&containers::kRetroArchBsnesMercury});
const WholeFileFormat kMednafen("mednafen", "Mednafen", packings::kNone, {&containers::kMednafen});
const WholeFileFormat kMednafenGzip("mednafen-gzip", "Mednafen (gzip)", packings::kGzip,
                                    {&containers::kMednafen});
const WholeFileFormat kMesen("mesen", "Mesen", packings::kMesen, {&containers::kMesen},
                             Claim::Claim);

// Formats are tried in this order. A form that is defined above but not listed here is neither
// recognised nor found by its id, and its packing and containers are not gathered from it.
constexpr const WholeFileFormat* kWholeFileForms[] = {
    &kSnes9x,        &kSnes9xGzip,       &kRetroArch,
    &kRetroArchRzip, &kRetroArchMercury, &kRetroArchMercuryRzip,
    &kMednafen,      &kMednafenGzip,     &kMesen,
};

// ZSNES first, then the forms read whole.
constexpr auto kFormats = [] {
    // The array's size follows the table, so a new form needs no change here. The first slot is
    // ZSNES, and the copy fills the slots from index 1 on.
    std::array<const SaveStateFormat*, 1 + std::size(kWholeFileForms)> formats{&kZsnes};
    std::copy(std::begin(kWholeFileForms), std::end(kWholeFileForms), formats.begin() + 1);
    return formats;
}();

// What the forms above say, gathered once: every distinct `T` that `of` gives for them.
template <typename T, typename Of>
std::vector<const T*> Gathered(Of of) {
    std::vector<const T*> found;
    for (const WholeFileFormat* form : kWholeFileForms) {
        for (const T* each : of(*form)) {
            // Addresses are compared, not contents: forms that share one packing or container
            // object add it once, at the place where it was first met.
            if (std::find(found.begin(), found.end(), each) == found.end()) {
                found.push_back(each);
            }
        }
    }
    return found;
}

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
    // With " and " this gives "ZSNES, Snes9x, RetroArch, Mednafen and Mesen". The last join brings
    // its own spaces.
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

// Throws at the first value too large for its field, so that it is not silently cut: 256 fails in
// a one-byte field, while a two-byte field takes up to 65535.
void RequireFit(std::span<const RawField> fields) {
    for (const RawField& field : fields) {
        if (field.value > (field.item->width == 2 ? 0xFFFFu : 0xFFu)) {
            throw StateError(StateErrorKind::ValueOutOfRange,
                             std::string(field.item->name) + " value does not fit its bytes");
        }
    }
}

std::span<const SaveStateFormat* const> KnownFormats() {
    return kFormats;
}

std::span<const Packing* const> KnownPackings() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // The packing is wrapped in a one-element array because Gathered loops over what it is given.
    static const std::vector<const Packing*> packings =
        Gathered<Packing>([](const WholeFileFormat& form) { return std::array{&form.packing()}; });
    return packings;
}

std::span<const Container* const> KnownContainers() {
    static const std::vector<const Container*> containers =
        Gathered<Container>([](const WholeFileFormat& form) { return form.containers(); });
    return containers;
}

// A packing without a magic cannot be told from the first bytes, so it is passed over. When no
// magic matches, the answer is the kNone object itself, which DetectFormatOf compares by address.
const Packing& PackingOf(std::span<const std::uint8_t> head) {
    for (const Packing* packing : KnownPackings()) {
        if (!packing->magic.empty() && StartsWith(head, packing->magic)) {
            return *packing;
        }
    }
    return packings::kNone;
}

std::span<const Emulator> KnownEmulators() {
    return kEmulators;
}

std::string SupportedEmulatorsLine() {
    return "Supports " + EmulatorNames(" and ") + " save states.";
}

// TooShort and TooLong count as No here and the search goes on, whereas Judged stops at them with
// an error. The formats get the start of the state but its full length.
const SaveStateFormat* RecogniseState(std::span<const std::uint8_t> state) {
    const auto head = state.first(std::min(state.size(), kHeadLength));
    for (const SaveStateFormat* format : KnownFormats()) {
        if (format->recognise(head, state.size()) == SaveStateFormat::Match::Yes) {
            return format;
        }
    }
    return nullptr;
}

// Returns nullptr for an id that no format has, so the caller must test the result.
const SaveStateFormat* FormatWithId(std::string_view id) {
    for (const SaveStateFormat* format : KnownFormats()) {
        if (format->id() == id) {
            return format;
        }
    }
    return nullptr;
}

namespace {

// The format the first bytes `head` of a state of `size` bytes, the file `fileName`, show.
const SaveStateFormat& Judged(std::span<const std::uint8_t> head, std::uint64_t size,
                              const std::string& fileName) {
    // The first format to answer anything but No decides. A TooShort or TooLong ends the search
    // with that format's name in the message, and later formats are not asked.
    for (const SaveStateFormat* format : KnownFormats()) {
        switch (format->recognise(head, size)) {
            case SaveStateFormat::Match::Yes:
                return *format;
            case SaveStateFormat::Match::TooShort:
                throw StateError(StateErrorKind::NotASaveState,
                                 "The file " + fileName + " is too short to be a " +
                                     std::string(format->name()) + " save state");
            case SaveStateFormat::Match::TooLong:
                throw StateError(StateErrorKind::NotASaveState,
                                 "The file " + fileName + " is too long to be a " +
                                     std::string(format->name()) + " save state");
            case SaveStateFormat::Match::No:
                break;
        }
    }
    // This is reached after all formats have said No, so a refused magic cannot override a form
    // that accepts the same bytes.
    for (const RefusedKind& refused : kRefusedKinds) {
        if (StartsWith(head, refused.magic)) {
            throw StateError(StateErrorKind::NotASaveState,
                             "The file " + fileName + " " + std::string(refused.reason));
        }
    }
    throw StateError(StateErrorKind::NotASaveState,
                     "The file " + fileName + " is not a " + EmulatorNames(" or ") + " save state");
}

}  // namespace

// Detects the format through readStart, which fills the given span from the first byte of the
// state and returns how many bytes it put there. It may be called twice, and each call must start
// again at byte 0, because the second read overwrites the first.
const SaveStateFormat& DetectFormatOf(
    std::uint64_t size, const std::string& fileName,
    const std::function<std::size_t(std::span<std::uint8_t>)>& readStart) {
    // Whatever the start says, a state larger than any is refused unread.
    if (size > kMaxStateSize) {
        throw StateError(StateErrorKind::NotASaveState,
                         "The file " + fileName + " is too large to be a save state");
    }
    // A few kilobytes tell a plain state; a compressed one needs the start of its first
    // chunk unpacked to see what it holds, so more of it is read.
    std::vector<std::uint8_t> head(std::min<std::uint64_t>(size, kPlainHeadLength));
    // Cut to what was really read, so that the zeros the vector was filled with are not judged as
    // content.
    head.resize(readStart(head));
    // The second read is skipped when the first already holds the whole state, as with a small
    // compressed file.
    if (&PackingOf(head) != &packings::kNone && size > head.size()) {
        head.resize(std::min<std::uint64_t>(size, kHeadLength));
        head.resize(readStart(head));
    }
    // The full size is passed along with the head, since formats judge the length of the state and
    // not of the part read.
    return Judged(head, size, fileName);
}

const SaveStateFormat& DetectFormatOf(std::span<const std::uint8_t> state,
                                      const std::string& fileName) {
    // A state in memory takes the same path as a file, with copies from the span in place of
    // reads, so both get the same verdicts and messages.
    return DetectFormatOf(state.size(), fileName, [&](std::span<std::uint8_t> start) {
        const std::size_t count = std::min(start.size(), state.size());
        std::copy_n(state.begin(), count, start.begin());
        return count;
    });
}

}  // namespace valdrake
