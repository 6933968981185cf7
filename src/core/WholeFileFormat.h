#pragma once

// Save states that are read and written whole: Snes9x states (plain or gzip) and
// RetroArch states (plain, in the RASTATE container, or RZIP-compressed) around a Snes9x
// core's state. Work RAM lies inside, possibly compressed, so a write decodes the whole
// file, changes the work-RAM bytes, encodes it again in the same form, checks the result
// and puts it in place of the original (see ExclusiveFile::replaceContents).

#include <vector>

#include "Compression.h"
#include "SaveStateFormat.h"
#include "StateContainers.h"

namespace valdrake {

class WholeFileFormat : public SaveStateFormat {
  public:
    // `magic`: the first bytes that announce the format. `containers`: what the
    // (uncompressed) content may be.
    WholeFileFormat(std::string_view id, std::string_view name, std::string_view magic,
                    Packing packing, std::vector<Container> containers);

    std::string_view id() const override { return id_; }
    std::string_view name() const override { return name_; }
    Match recognise(std::span<const std::uint8_t> head, std::uint64_t fileSize) const override;
    std::vector<unsigned> readFields(ExclusiveFile& file,
                                     std::span<const LayoutItem* const> items) const override;
    Warnings writeFields(ExclusiveFile& file, std::span<const RawField> fields) const override;

    struct Decoded {
        Unpacked unpacked;  // the content and how it was packed
        WramLocation wram;
    };
    // Decodes a whole file of this format; throws LayerError when it does not add up.
    // `forEdit` keeps what writing it back needs (see Unpack).
    Decoded decode(std::span<const std::uint8_t> file, bool forEdit = false) const;

  private:
    Decoded decodeFile(const std::string& fileName, std::span<const std::uint8_t> file,
                       bool forEdit = false) const;

    std::string_view id_;
    std::string_view name_;
    std::string_view magic_;
    Packing packing_;
    std::vector<Container> containers_;
};

// The four forms, as registered in KnownFormats().
const WholeFileFormat& Snes9xFormat();
const WholeFileFormat& Snes9xGzipFormat();
const WholeFileFormat& RetroArchFormat();
const WholeFileFormat& RetroArchRzipFormat();

}  // namespace valdrake
