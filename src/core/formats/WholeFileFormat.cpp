#include "WholeFileFormat.h"

#include <algorithm>
#include <utility>

#include "ByteOrder.h"
#include "LayerError.h"
#include "StateError.h"

namespace valdrake {

namespace {

unsigned WramValue(std::span<const std::uint8_t> wram, const LayoutItem& item) {
    unsigned value = wram[item.wramAddress];
    if (item.width == 2) {
        value |= unsigned{wram[item.wramAddress + 1]} << 8;
    }
    return value;
}

// The kind of content whose signature `start` bears, among all the formats hold; null
// when it bears none.
const Container* SignedContainer(std::span<const std::uint8_t> start) {
    for (const Container* container : KnownContainers()) {
        if (container->signedBy != nullptr && container->signedBy(start)) {
            return container;
        }
    }
    return nullptr;
}

}  // namespace

WholeFileFormat::WholeFileFormat(std::string_view id, std::string_view name, const Packing& packing,
                                 std::vector<const Container*> containers, UnknownContent unknown)
    : id_(id),
      name_(name),
      packing_(&packing),
      containers_(std::move(containers)),
      unknown_(unknown) {}

SaveStateFormat::Match WholeFileFormat::recognise(std::span<const std::uint8_t> head,
                                                  std::uint64_t) const {
    // The wrapper and the signatures at the start of its content tell the forms apart;
    // whether the rest adds up is only known once the whole file has been read.
    if (&PackingOf(head) != packing_) {
        return Match::No;
    }
    constexpr std::size_t kSignaturesLength = 64;
    const Container* kind = SignedContainer(packing_->peek(head, kSignaturesLength));
    const bool mine =
        kind ? std::find(containers_.begin(), containers_.end(), kind) != containers_.end()
             : unknown_ == UnknownContent::Claim;
    return mine ? Match::Yes : Match::No;
}

WramLocation WholeFileFormat::locateWram(std::span<const std::uint8_t> content) const {
    // Content without a signature of its own is known by this form's wrapper alone.
    for (const Container* container : containers_) {
        if (container->signedBy == nullptr) {
            return container->locate(content);
        }
    }
    if (const Container* kind = SignedContainer(content)) {
        return kind->locate(content);
    }
    throw LayerError("it holds no state this program knows (it starts " + DescribeStart(content) +
                     ")");
}

WholeFileFormat::Decoded WholeFileFormat::decode(std::span<const std::uint8_t> file,
                                                 bool forEdit) const {
    Decoded decoded;
    if (&PackingOf(file) != packing_) {
        throw LayerError("it is not packed as such a state is");
    }
    decoded.unpacked = packing_->unpack(file, forEdit);
    decoded.wram = locateWram(decoded.unpacked.content);
    if (std::find(containers_.begin(), containers_.end(), decoded.wram.container) ==
        containers_.end()) {
        throw LayerError("it holds a kind of state that does not belong in it");
    }
    return decoded;
}

WholeFileFormat::Decoded WholeFileFormat::decodeFile(const std::string& fileName,
                                                     std::span<const std::uint8_t> file,
                                                     bool forEdit) const {
    try {
        return decode(file, forEdit);
    } catch (const LayerError& error) {
        throw StateError(StateErrorKind::NotASaveState,
                         "The file " + fileName + " is not a valid " + std::string(name_) +
                             " save state: " + error.what());
    }
}

namespace {

std::vector<unsigned> FieldsOf(const WholeFileFormat::Decoded& decoded,
                               std::span<const LayoutItem* const> items) {
    const auto wram =
        std::span(decoded.unpacked.content).subspan(decoded.wram.wramOffset, kWramSize);
    std::vector<unsigned> values;
    for (const LayoutItem* item : items) {
        values.push_back(WramValue(wram, *item));
    }
    return values;
}

}  // namespace

std::vector<unsigned> WholeFileFormat::readFieldsOf(
    std::span<const std::uint8_t> state, std::span<const LayoutItem* const> items) const {
    return FieldsOf(decode(state), items);
}

std::vector<unsigned> WholeFileFormat::readFieldsOf(std::span<const std::uint8_t> state,
                                                    std::span<const LayoutItem* const> items,
                                                    const std::string& fileName) const {
    return FieldsOf(decodeFile(fileName, state), items);
}

EditedState WholeFileFormat::edit(std::span<const std::uint8_t> state,
                                  std::span<const RawField> fields,
                                  const std::string& fileName) const {
    const Decoded decoded = decodeFile(fileName, state, true);

    // The patched content differs from the original in the intended work-RAM bytes only.
    Bytes patched = decoded.unpacked.content;
    RequireFit(fields);
    for (const RawField& field : fields) {
        for (int i = 0; i < field.item->width; ++i) {
            const std::size_t at =
                decoded.wram.wramOffset + field.item->wramAddress + static_cast<std::size_t>(i);
            patched[at] = static_cast<std::uint8_t>(field.value >> (8 * i));
        }
    }
    EditedState edited;
    try {
        edited.bytes = Pack(decoded.unpacked, patched);
        // What will be on disk must read back as exactly the patched state: the same
        // packing around the patched content, and in it the same layers with work RAM in
        // the same place, so no byte but the intended ones changed.
        CheckPacked(decoded.unpacked, patched, edited.bytes);
        const WramLocation again = locateWram(patched);
        if (again.container != decoded.wram.container ||
            again.wramOffset != decoded.wram.wramOffset) {
            throw LayerError("the re-encoded state does not read back as written");
        }
    } catch (const LayerError& error) {
        throw StateError(StateErrorKind::WriteFailed,
                         "Cannot write file " + fileName + ": " + error.what());
    }
    if (decoded.wram.hasReplay) {
        edited.warnings.push_back("The state " + fileName +
                                  " holds a replay recording, which will no longer match the "
                                  "edited state");
    }
    return edited;
}

}  // namespace valdrake
