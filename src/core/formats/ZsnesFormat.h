#pragma once

// ZSNES save states (.zst, .zs1 ... .zs9), uncompressed. Work RAM lies at a fixed offset,
// and the values are read and written in place, byte by byte (ZsnesFileAccess in
// FileAccess.h), so the file keeps its length and every byte the game's values do not
// occupy.

#include <cstdint>

#include "SaveStateFormat.h"
#include "StateError.h"

namespace valdrake {

class ZsnesFormat : public SaveStateFormat {
  public:
    // Work RAM starts this far into a ZSNES state.
    static constexpr std::int32_t kWramOffset = 0xC13;

    static constexpr std::int32_t OffsetOf(const LayoutItem& item) {
        return kWramOffset + static_cast<std::int32_t>(item.wramAddress);
    }

    // Throws StateError of `kind`, "Cannot VERB position OFFSET of file NAME: the file is
    // SIZE bytes long", where `offset` lies past the end of a state of `size` bytes.
    static void RequireInside(std::uint64_t size, std::uint64_t offset, const std::string& fileName,
                              StateErrorKind kind, const char* verb);

    // The shortest file that holds every item of the layout.
    static std::uint64_t RequiredLength();
    // Longer than any state ZSNES writes: its largest (a game with an enhancement chip,
    // its save RAM, and the picture ZSNES adds) is well under a megabyte. Such a file is
    // not taken for a ZSNES state, and no version of it is kept.
    static constexpr std::uint64_t kLongestState = 4ull * 1024 * 1024;

    std::string_view id() const override { return "zsnes"; }
    std::string_view name() const override { return "ZSNES"; }
    Match recognise(std::span<const std::uint8_t> head, std::uint64_t fileSize) const override;
    std::vector<unsigned> readFieldsOf(std::span<const std::uint8_t> state,
                                       std::span<const LayoutItem* const> items) const override;
    std::vector<unsigned> readFieldsOf(std::span<const std::uint8_t> state,
                                       std::span<const LayoutItem* const> items,
                                       const std::string& fileName) const override;
    // A copy of `state` with inPlaceWrites(fields) made in it; the bytes an in-place
    // write leaves in the file, and those a write through a new file puts there.
    EditedState edit(std::span<const std::uint8_t> state, std::span<const RawField> fields,
                     const std::string& fileName) const override;
    std::vector<ByteWrite> inPlaceWrites(std::span<const RawField> fields) const override;
};

static_assert(ZsnesFormat::OffsetOf(layout::kPlayer1Score) == 9903);
static_assert(ZsnesFormat::OffsetOf(layout::kPlayer1Lives) == 9907);
static_assert(ZsnesFormat::OffsetOf(layout::kPlayer2Score) == 9967);
static_assert(ZsnesFormat::OffsetOf(layout::kPlayer2LivesRead) == 9971);
static_assert(ZsnesFormat::OffsetOf(layout::kPlayer2LivesWrite) == 4105);
static_assert(ZsnesFormat::OffsetOf(layout::kPlayer1Health) == 4189);
static_assert(ZsnesFormat::OffsetOf(layout::kPlayer2Health) == 4301);

}  // namespace valdrake
