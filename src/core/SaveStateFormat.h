#pragma once

// A save-state format: how to recognise its files and how to read and store the game's
// values in them. The player-value routines work through this interface only, so a new
// emulator's format is a new implementation registered in KnownFormats().

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SaveStateLayout.h"

namespace valdrake {

class ExclusiveFile;

// A value to store at a layout item: a byte, or a word stored low byte first.
struct RawField {
    const LayoutItem* item;
    unsigned value;
};

// What a write that succeeded wants the user to know.
using Warnings = std::vector<std::string>;

class SaveStateFormat {
  public:
    enum class Match {
        No,        // not this format
        Yes,       // this format, and long enough for every item of the layout
        TooShort,  // this format's signature, but cut short before the game's values
    };

    virtual ~SaveStateFormat() = default;

    // Short machine name, e.g. "zsnes".
    virtual std::string_view id() const = 0;
    // The emulator's name as users know it, e.g. "ZSNES".
    virtual std::string_view name() const = 0;

    // Looks at the first bytes of a file (up to kHeadLength of them) and its length.
    virtual Match recognise(std::span<const std::uint8_t> head, std::uint64_t fileSize) const = 0;

    // The stored values of `items`, in order, read through `file`, which this format
    // recognised. Either all are returned or it throws.
    virtual std::vector<unsigned> readFields(ExclusiveFile& file,
                                             std::span<const LayoutItem* const> items) const = 0;

    // Stores `fields` in order through `file` (open for reading and writing), which this
    // format recognised under the same open. On failure it throws and the file holds
    // what it held before.
    virtual Warnings writeFields(ExclusiveFile& file, std::span<const RawField> fields) const = 0;
};

inline constexpr std::size_t kHeadLength = 64;

// Every format this program can edit.
std::span<const SaveStateFormat* const> KnownFormats();

// The format of the open file, judged by its content, never by its name. Throws
// StateError(NotASaveState) naming the file when no known format matches it (saying so
// where it is a known kind of state that cannot be edited).
const SaveStateFormat& DetectFormat(ExclusiveFile& file);

// The same for a file named by its path, opened for the look and closed again; throws
// StateError(CannotOpen) when it cannot be opened.
const SaveStateFormat& DetectFormat(const std::string& fileName);

}  // namespace valdrake
