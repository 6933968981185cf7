#pragma once

// Save states that are read and written whole: Snes9x states (plain or gzip), RetroArch
// states (plain, in the RASTATE container, or RZIP-compressed) around a Snes9x or
// bsnes-mercury core's state, Mednafen states (plain or gzip) and Mesen 2 states. Work
// RAM lies inside, possibly compressed, so an edit decodes the whole state, changes the
// work-RAM bytes, encodes it again in the same form and checks the result; a save puts
// that in place of the original file (FileAccess.h).

#include <vector>

#include "Compression.h"
#include "SaveStateFormat.h"
#include "StateContainers.h"

namespace valdrake {

class WholeFileFormat : public SaveStateFormat {
  public:
    // What to do with a file in this form's wrapper whose content has no known signature.
    enum class UnknownContent { Refuse, Claim };

    // `packing`: the wrapper the file comes in. `containers`: what the (uncompressed)
    // content may be. With UnknownContent::Claim, this form takes a file in its wrapper
    // whose content is of no known kind, so that the refusal names the wrapper.
    WholeFileFormat(std::string_view id, std::string_view name, const Packing& packing,
                    std::vector<const Container*> containers,
                    UnknownContent unknown = UnknownContent::Refuse);

    std::string_view id() const override { return id_; }
    std::string_view name() const override { return name_; }
    const Packing& packing() const { return *packing_; }
    std::span<const Container* const> containers() const { return containers_; }
    Match recognise(std::span<const std::uint8_t> head, std::uint64_t fileSize) const override;
    std::vector<unsigned> readFieldsOf(std::span<const std::uint8_t> state,
                                       std::span<const LayoutItem* const> items) const override;
    std::vector<unsigned> readFieldsOf(std::span<const std::uint8_t> state,
                                       std::span<const LayoutItem* const> items,
                                       const std::string& fileName) const override;
    EditedState edit(std::span<const std::uint8_t> state, std::span<const RawField> fields,
                     const std::string& fileName) const override;

    struct Decoded {
        Unpacked unpacked;  // the content and how it was packed
        WramLocation wram;
    };
    // Decodes a whole file of this format; throws LayerError when it does not add up.
    // `forEdit` keeps what writing it back needs (see Packing::unpack).
    Decoded decode(std::span<const std::uint8_t> file, bool forEdit = false) const;

  private:
    // Finds work RAM in content taken out of this form's wrapper.
    WramLocation locateWram(std::span<const std::uint8_t> content) const;
    Decoded decodeFile(const std::string& fileName, std::span<const std::uint8_t> file,
                       bool forEdit = false) const;

    std::string_view id_;
    std::string_view name_;
    const Packing* packing_;
    std::vector<const Container*> containers_;
    UnknownContent unknown_;
};

}  // namespace valdrake
