// The list of wrappers, one entry each (gzip in Gzip.cpp, RZIP in Rzip.cpp, Mesen's in
// MesenPacking.cpp), and content that stands in none.

#include "Compression.h"

#include <algorithm>

#include "ByteOrder.h"
#include "Gzip.h"
#include "LayerError.h"
#include "MesenPacking.h"
#include "Rzip.h"

namespace valdrake {

namespace {

// Unpacks `file` again in the wrapper of `like`, whole, and compares.
void CheckByUnpacking(const Unpacked& like, std::span<const std::uint8_t> content,
                      std::span<const std::uint8_t> file) {
    if (!StartsWith(file, like.packing->magic)) {
        throw LayerError("the re-encoded state does not read back as written");
    }
    // The four-iterator std::equal rather than std::ranges::equal, which the browser
    // build's standard library lacks.
    const Unpacked unpacked = like.packing->unpack(file, false);
    if (!std::equal(unpacked.content.begin(), unpacked.content.end(), content.begin(),
                    content.end())) {
        throw LayerError("the re-encoded state does not read back as written");
    }
}

Unpacked UnpackMesenFile(std::span<const std::uint8_t> file, bool /*keepChunks*/) {
    return UnpackMesen(file);
}

Bytes PeekMesen(std::span<const std::uint8_t>, std::size_t) {
    // The console data has no signature of its own.
    return {};
}

Unpacked TakeAsItStands(std::span<const std::uint8_t> file, bool /*keepChunks*/) {
    Unpacked result;
    result.content.assign(file.begin(), file.end());
    return result;
}

Bytes PutAsItStands(const Unpacked&, std::span<const std::uint8_t> content) {
    return Bytes(content.begin(), content.end());
}

Bytes PeekAsItStands(std::span<const std::uint8_t> head, std::size_t count) {
    return Bytes(head.begin(),
                 head.begin() + static_cast<std::ptrdiff_t>(std::min(count, head.size())));
}

}  // namespace

namespace packings {
const Packing kNone{"", TakeAsItStands, PutAsItStands, CheckByUnpacking, PeekAsItStands};
const Packing kGzip{kGzipMagic, UnpackGzip, PackGzip, CheckByUnpacking, PeekGzip};
const Packing kRzip{kRzipMagic, UnpackRzip, PackRzip, CheckRzip, PeekRzip};
const Packing kMesen{kMesenMagic, UnpackMesenFile, PackMesen, CheckByUnpacking, PeekMesen};
}  // namespace packings

Bytes Pack(const Unpacked& like, std::span<const std::uint8_t> content) {
    return like.packing->pack(like, content);
}

void CheckPacked(const Unpacked& like, std::span<const std::uint8_t> content,
                 std::span<const std::uint8_t> file) {
    like.packing->check(like, content, file);
}

bool HaveZstandard() {
#ifdef VALDRAKE_HAVE_ZSTD
    return true;
#else
    return false;
#endif
}

}  // namespace valdrake
