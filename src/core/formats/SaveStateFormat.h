#pragma once

// A save-state format: how to recognise its states and how to read and store the game's
// values in a whole state held in memory; how its files are read and written through an
// open is FileAccess.h's. The player-value routines work through these only. The
// emulators and every form their states come in are listed once, in SaveStateFormat.cpp,
// each form with the wrapper it comes in (Compression.h) and the kinds of content it
// holds, which say where work RAM lies (StateContainers.h); recognition, the wrappers
// and kinds of content there are, the names in messages, the format names of
// `show --json`, the emulators the Load dialog offers and the About box's line are all
// taken from there.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ByteWrite.h"
#include "SaveStateLayout.h"

namespace valdrake {

struct Packing;
struct Container;

// What a write that succeeded wants the user to know.
using Warnings = std::vector<std::string>;

// A whole state with an edit made, and what the user should be told of it.
struct EditedState {
    std::vector<std::uint8_t> bytes;
    Warnings warnings;
};

class SaveStateFormat {
  public:
    enum class Match {
        No,        // not this format
        Yes,       // this format, and long enough for every item of the layout
        TooShort,  // this format's signature, but cut short before the game's values
        TooLong,   // this format's signature, but longer than the emulator ever writes
    };

    virtual ~SaveStateFormat() = default;

    // Short machine name, e.g. "zsnes"; `show --json` gives it as the file's format.
    virtual std::string_view id() const = 0;
    // The emulator's name as users know it, e.g. "ZSNES".
    virtual std::string_view name() const = 0;

    // Looks at the first bytes of a file (up to kHeadLength of them) and its length.
    // At most one format answers anything but No for any file.
    virtual Match recognise(std::span<const std::uint8_t> head, std::uint64_t fileSize) const = 0;

    // The stored values of `items` in a whole state of this format held in memory (a
    // kept version). Throws StateError or LayerError where it does not add up.
    virtual std::vector<unsigned> readFieldsOf(std::span<const std::uint8_t> state,
                                               std::span<const LayoutItem* const> items) const = 0;

    // The same, failing as the file `fileName` holding `state` fails to be read: with
    // StateError only, naming the file.
    virtual std::vector<unsigned> readFieldsOf(std::span<const std::uint8_t> state,
                                               std::span<const LayoutItem* const> items,
                                               const std::string& fileName) const = 0;

    // The whole state `state` (the content of the file `fileName`, which this format
    // recognised) with `fields` stored in order, checked to read back as written, and
    // what the user should be told of it. A format whose files are written whole writes
    // exactly these bytes. Throws StateError naming the file; `state` is left alone.
    virtual EditedState edit(std::span<const std::uint8_t> state, std::span<const RawField> fields,
                             const std::string& fileName) const = 0;

    // The bytes a save stores into the file itself, one at a time, for `fields`, in that
    // order; a save stopped part way leaves some of them written. Empty for a format that puts a
    // whole new file in place of the old one, which is never left half done.
    virtual std::vector<ByteWrite> inPlaceWrites(std::span<const RawField> fields) const {
        (void)fields;
        return {};
    }
};

// Enough to hold the start of a compressed state's first chunk whole, so that the
// signatures inside can be seen (a Zstandard block is only decoded whole).
inline constexpr std::size_t kHeadLength = 256 * 1024;
// What is read first: enough for every signature a state that is not compressed shows at
// its start (a RetroArch container's first block and the core's signature inside it).
inline constexpr std::size_t kPlainHeadLength = 4096;

// Throws StateError(ValueOutOfRange) for the first field whose value does not fit its
// bytes.
void RequireFit(std::span<const RawField> fields);

// Every format this program can edit, in the order they are tried.
std::span<const SaveStateFormat* const> KnownFormats();

// Every wrapper the formats come in, and every kind of content they hold, each once.
std::span<const Packing* const> KnownPackings();
std::span<const Container* const> KnownContainers();

// The wrapper whose signature `head`, the first bytes of a file, starts with, among those
// the formats come in; packings::kNone when it starts with none of them.
const Packing& PackingOf(std::span<const std::uint8_t> head);

// An emulator whose states this program edits, as the user knows it.
struct Emulator {
    std::string_view name;         // "ZSNES"
    std::string_view filterLabel;  // "ZSNES Save States (*zs*)"
    std::string_view patterns;     // "*.zs*", space-separated
};

// The emulators, ZSNES first.
std::span<const Emulator> KnownEmulators();

// "Supports ZSNES, Snes9x, ... and Mesen save states."
std::string SupportedEmulatorsLine();

// The format of a whole state held in memory, judged by its content; nothing when no
// known format takes it.
const SaveStateFormat* RecogniseState(std::span<const std::uint8_t> state);

// The format of `state`, the whole content of the file `fileName`, judged by its content
// (never by its name). Throws StateError(NotASaveState) naming the file when no known
// format takes it, saying so where it is a known kind of state that cannot be edited,
// or is cut short, or larger than any state.
const SaveStateFormat& DetectFormatOf(std::span<const std::uint8_t> state,
                                      const std::string& fileName);

// The same for a state of `size` bytes of which only the start is at hand: `readStart`
// fills its argument with the state's first bytes and says how many it put there. A
// state larger than any is refused before anything is read.
const SaveStateFormat& DetectFormatOf(
    std::uint64_t size, const std::string& fileName,
    const std::function<std::size_t(std::span<std::uint8_t>)>& readStart);

// The format of that short name ("zsnes"), if there is one.
const SaveStateFormat* FormatWithId(std::string_view id);

}  // namespace valdrake
