#include "Gzip.h"

#include <algorithm>
#include <optional>

#include "ByteOrder.h"
#include "LayerError.h"
#include "StateSizeLimit.h"
#include "ZlibStreams.h"

namespace valdrake {

namespace {

constexpr std::uint8_t kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08,
                       kFlagComment = 0x10, kFlagsReserved = 0xE0;

// Length of the member header at the start of `file`.
std::size_t GzipHeaderLength(std::span<const std::uint8_t> file) {
    if (file.size() < 10 || file[2] != 8) {
        throw LayerError("the gzip header is damaged");
    }
    const std::uint8_t flags = file[3];
    if (flags & kFlagsReserved) {
        throw LayerError("the gzip header has unknown flags");
    }
    std::size_t at = 10;
    auto need = [&](std::size_t count) {
        if (file.size() - at < count) {
            throw LayerError("the gzip header is cut short");
        }
    };
    if (flags & kFlagExtra) {
        need(2);
        const std::size_t extra = file[at] | std::size_t{file[at + 1]} << 8;
        at += 2;
        need(extra);
        at += extra;
    }
    for (const std::uint8_t text : {kFlagName, kFlagComment}) {
        if (flags & text) {
            const auto end = std::find(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(),
                                       std::uint8_t{0});
            if (end == file.end()) {
                throw LayerError("the gzip header is cut short");
            }
            at = static_cast<std::size_t>(end - file.begin()) + 1;
        }
    }
    if (flags & kFlagHeaderCrc) {
        // The low half of the CRC-32 of the header bytes before it, as zlib and gzip
        // check it: a header that fails it is damaged, and would be written back as it is.
        need(2);
        const auto headerCrc = static_cast<std::uint16_t>(
            crc32(crc32(0, nullptr, 0), file.data(), static_cast<uInt>(at)) & 0xFFFF);
        if ((file[at] | unsigned{file[at + 1]} << 8) != headerCrc) {
            throw LayerError("the gzip header checksum does not match the header");
        }
        at += 2;
    }
    return at;
}

// The compression level the header's XFL byte says was used.
int GzipLevel(std::span<const std::uint8_t> header) {
    switch (header[8]) {
        case 2:
            return 9;
        case 4:
            return 1;
        default:
            return Z_DEFAULT_COMPRESSION;
    }
}

}  // namespace

Unpacked UnpackGzip(std::span<const std::uint8_t> file, bool /*keepChunks*/) {
    const std::size_t headerLength = GzipHeaderLength(file);
    if (file.size() - headerLength < 8) {
        throw LayerError("the gzip data is cut short");
    }
    // A whole member ends with its content's length (modulo 4 GiB; save states are far
    // smaller): unpacking stops there, so a small file cannot make us unpack a huge one.
    Inflater inflater(-MAX_WBITS);
    const std::span<const std::uint8_t> data = file.subspan(headerLength);
    // Where the member really ends, found without keeping its content: in a file cut
    // short or followed by more, the last four bytes are not its length, and what they
    // say is no reason to give.
    auto trailerMisplaced = [&](std::size_t trailer) {
        if (file.size() - trailer != 8) {
            throw LayerError(file.size() - trailer < 8
                                 ? "the gzip data is cut short"
                                 : "the gzip data is followed by further bytes");
        }
    };
    auto measure = [&] {
        const std::optional<std::size_t> consumed = inflater.measureOne(data, kMaxStateSize);
        if (!consumed) {
            throw LayerError("the gzip data is cut short");
        }
        trailerMisplaced(headerLength + *consumed);
    };
    const std::size_t declared = ReadLe32(file, file.size() - 4);
    if (declared > kMaxStateSize) {
        measure();
        throw LayerError("the gzip checksum does not match its content");
    }
    Unpacked result;
    result.packing = &packings::kGzip;
    result.content.reserve(declared + 1);  // the byte that shows an overlong stream
    std::size_t consumed = 0;
    try {
        consumed = inflater.inflateOne(data, declared, result.content);
    } catch (const LayerError&) {
        measure();  // says it when the member does not end where the file does
        throw;
    }
    const std::size_t trailer = headerLength + consumed;
    trailerMisplaced(trailer);
    if (ReadLe32(file, trailer) != Crc32(result.content) ||
        ReadLe32(file, trailer + 4) != static_cast<std::uint32_t>(result.content.size())) {
        throw LayerError("the gzip checksum does not match its content");
    }
    result.gzipHeader.assign(file.begin(),
                             file.begin() + static_cast<std::ptrdiff_t>(headerLength));
    return result;
}

Bytes PackGzip(const Unpacked& like, std::span<const std::uint8_t> content) {
    Bytes file = like.gzipHeader;
    Deflater(-MAX_WBITS, GzipLevel(like.gzipHeader)).deflateOne(content, file);
    AppendLe32(file, Crc32(content));
    AppendLe32(file, static_cast<std::uint32_t>(content.size()));
    return file;
}

Bytes PeekGzip(std::span<const std::uint8_t> head, std::size_t count) {
    try {
        return InflateStart(head.subspan(GzipHeaderLength(head)), -MAX_WBITS, count);
    } catch (const LayerError&) {
        return {};
    }
}

}  // namespace valdrake
