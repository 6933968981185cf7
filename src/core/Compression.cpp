/*
 * Recognises a packed save state by its first bytes, unpacks it to plain content and packs new
 * content back into the same container. Unpack chooses a reader through PackingOf and returns an
 * Unpacked, which also carries what a later Pack needs: the gzip header bytes, or the RZIP version
 * and chunk size. The same object must therefore be handed to Pack along with the new content.
 * PeekContent does the lenient version for the beginning of a file: where Unpack throws LayerError
 * on cut-off gzip or RZIP data, it returns a shorter or empty result.
 */
#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "ByteOrder.h"
#include "LayerError.h"
#include "MesenState.h"

#ifdef VALDRAKE_HAVE_ZSTD
#include <zstd.h>
#endif

namespace valdrake {

namespace {

constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr std::string_view kRzipMagic = "#RZIPv";
// The 6 magic bytes are followed by the version at 6, '#' at 7, the chunk size at 8 and the total
// unpacked size at 12: 6 + 1 + 1 + 4 + 8 = 20. The first chunk starts right after.
constexpr std::size_t kRzipHeaderSize = 20;

// ---- gzip (RFC 1952), one member ----

constexpr std::uint8_t kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08,
                       kFlagComment = 0x10, kFlagsReserved = 0xE0;

// Length of the member header at the start of `file`.
std::size_t GzipHeaderLength(std::span<const std::uint8_t> file) {
    // The fixed part of the header is ten bytes, and byte 2 is the method, where 8 means deflate.
    // The size is tested first so that the reads of bytes 2 and 3 here, and of byte 8 in
    // GzipLevel, stay in range.
    if (file.size() < 10 || file[2] != 8) {
        throw LayerError("the gzip header is damaged");
    }
    const std::uint8_t flags = file[3];
    // A reserved bit may announce a field of unknown length, so the start of the deflate data
    // could not be told.
    if (flags & kFlagsReserved) {
        throw LayerError("the gzip header has unknown flags");
    }
    std::size_t at = 10;
    // `at` never passes file.size(), so this subtraction cannot wrap round.
    auto need = [&](std::size_t count) {
        if (file.size() - at < count) {
            throw LayerError("the gzip header is cut short");
        }
    };
    // The optional fields have to be skipped in this order, because each starts where the one
    // before it ends. With just the name flag set and the name "a.st", the header is 10 + 4 + 1 =
    // 15 bytes long.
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
        need(2);
        at += 2;
    }
    return at;
}

// The compression level the header's XFL byte says was used.
int GzipLevel(std::span<const std::uint8_t> header) {
    // XFL 2 stands for the strongest and 4 for the fastest compression, hence zlib's levels 9 and
    // 1. Other values do not tell, so zlib's default is used.
    switch (header[8]) {
        case 2:
            return 9;
        case 4:
            return 1;
        default:
            return Z_DEFAULT_COMPRESSION;
    }
}

// Inflates all of `input` as one stream (raw deflate when `windowBits` < 0, zlib
// otherwise). Returns the output and, in `consumed`, how many input bytes the stream took.
Bytes Inflate(std::span<const std::uint8_t> input, int windowBits, std::size_t expected,
              std::size_t& consumed) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        throw LayerError("zlib cannot be started");
    }
    Bytes output;
    // `expected` is a hint for the reservation, not a limit on the output, and 0 means unknown.
    // The cap keeps a large hint from reserving more than the loop below would accept.
    output.reserve(std::min(expected, kMaxStateSize));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::uint8_t buffer[65536];
    int status = Z_OK;
    // Each round unpacks at most 64 KiB and appends what was filled. inflate returns Z_OK while it
    // makes progress and Z_STREAM_END at the proper end. Input that runs out early gives
    // Z_BUF_ERROR, which leaves the loop and is reported below.
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        output.insert(output.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        // Testing in every round stops a small input that expands enormously: the output exceeds
        // the limit by one buffer at most before the work is given up.
        if (output.size() > kMaxStateSize) {
            inflateEnd(&stream);
            throw LayerError("the compressed state unpacks to more than a save state holds");
        }
    }
    // Input left over is for the caller to judge: UnpackGzip expects its trailer there, while an
    // RZIP chunk must have none.
    consumed = input.size() - stream.avail_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw LayerError("the compressed data is damaged or cut short");
    }
    return output;
}

// Compresses `input` in a single call. As in Inflate, `windowBits` chooses the wrapping:
// -MAX_WBITS gives the bare deflate data a gzip member holds, MAX_WBITS the zlib stream of an RZIP
// version 1 chunk.
Bytes Deflate(std::span<const std::uint8_t> input, int windowBits, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw LayerError("zlib cannot be started");
    }
    // deflateBound gives the largest size these settings can produce, so one Z_FINISH call has
    // room to complete the stream. It must come after deflateInit2, whose settings it reads.
    Bytes output(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw LayerError("the state cannot be compressed");
    }
    return output;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    // The inner call returns the checksum's starting value.
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

Unpacked UnpackGzip(std::span<const std::uint8_t> file) {
    const std::size_t headerLength = GzipHeaderLength(file);
    std::size_t consumed = 0;
    Unpacked result;
    result.packing = Packing::Gzip;
    result.content = Inflate(file.subspan(headerLength), -MAX_WBITS, 0, consumed);
    // Where the deflate data ends is known only after inflating it. With a 15-byte header and 500
    // bytes of deflate data the trailer starts at 515, and the file must be exactly 523 bytes
    // long. A second gzip member counts as further bytes.
    const std::size_t trailer = headerLength + consumed;
    if (file.size() - trailer != 8) {
        throw LayerError(file.size() - trailer < 8 ? "the gzip data is cut short"
                                                   : "the gzip data is followed by further bytes");
    }
    // The trailer holds the CRC-32 of the unpacked bytes, then their length modulo 2^32, hence the
    // cast.
    if (ReadLe32(file, trailer) != Crc32(result.content) ||
        ReadLe32(file, trailer + 4) != static_cast<std::uint32_t>(result.content.size())) {
        throw LayerError("the gzip checksum does not match its content");
    }
    // Kept byte for byte, so that a stored name or time survives repacking and an optional header
    // checksum still fits.
    result.gzipHeader.assign(file.begin(),
                             file.begin() + static_cast<std::ptrdiff_t>(headerLength));
    return result;
}

// `like` must come from UnpackGzip, since GzipLevel reads byte 8 of its header. The trailer is
// computed afresh from the uncompressed content.
Bytes PackGzip(const Unpacked& like, std::span<const std::uint8_t> content) {
    Bytes file = like.gzipHeader;
    const Bytes deflated = Deflate(content, -MAX_WBITS, GzipLevel(like.gzipHeader));
    file.insert(file.end(), deflated.begin(), deflated.end());
    AppendLe32(file, Crc32(content));
    AppendLe32(file, static_cast<std::uint32_t>(content.size()));
    return file;
}

// ---- RZIP (RetroArch) ----

Bytes UnpackRzipChunk(int version, std::span<const std::uint8_t> chunk, std::size_t expected) {
    // Version 1 chunks are zlib streams. Anything else is taken as Zstandard, which holds because
    // UnpackRzip lets through just 1 and 2.
    if (version == 1) {
        std::size_t consumed = 0;
        Bytes output = Inflate(chunk, MAX_WBITS, expected, consumed);
        if (consumed != chunk.size() || output.size() != expected) {
            throw LayerError("an RZIP chunk does not hold what its header says");
        }
        return output;
    }
#ifdef VALDRAKE_HAVE_ZSTD
    // For a bad frame this returns an error code, which as a size_t is far larger than a chunk, so
    // the one comparison catches damage as well as trailing bytes.
    if (ZSTD_findFrameCompressedSize(chunk.data(), chunk.size()) != chunk.size()) {
        throw LayerError("an RZIP chunk is not one whole Zstandard frame");
    }
    Bytes output(expected);
    const std::size_t size =
        ZSTD_decompress(output.data(), output.size(), chunk.data(), chunk.size());
    // A frame that holds more than `expected` fails for want of room in the output; one that holds
    // less is caught by the size.
    if (ZSTD_isError(size) || size != expected) {
        throw LayerError("an RZIP chunk does not hold what its header says");
    }
    return output;
#else
    (void)chunk;
    (void)expected;
    throw LayerError("this build cannot read Zstandard-compressed states");
#endif
}

Bytes PackRzipChunk(int version, std::span<const std::uint8_t> chunk) {
    if (version == 1) {
        return Deflate(chunk, MAX_WBITS, Z_DEFAULT_COMPRESSION);
    }
#ifdef VALDRAKE_HAVE_ZSTD
    // Sized for the worst case, then cut down to what was really written.
    Bytes output(ZSTD_compressBound(chunk.size()));
    const std::size_t size = ZSTD_compress(output.data(), output.size(), chunk.data(), chunk.size(),
                                           ZSTD_CLEVEL_DEFAULT);
    if (ZSTD_isError(size)) {
        throw LayerError("the state cannot be compressed");
    }
    output.resize(size);
    return output;
#else
    (void)chunk;
    throw LayerError("this build cannot write Zstandard-compressed states");
#endif
}

Unpacked UnpackRzip(std::span<const std::uint8_t> file) {
    if (file.size() < kRzipHeaderSize || file[7] != '#') {
        throw LayerError("the RZIP header is damaged");
    }
    Unpacked result;
    result.packing = Packing::Rzip;
    result.rzipVersion = file[6];
    if (result.rzipVersion != 1 && result.rzipVersion != 2) {
        throw LayerError("RZIP version " + std::to_string(result.rzipVersion) + " is unknown");
    }
    result.rzipChunkSize = ReadLe32(file, 8);
    const std::uint64_t total = ReadLe64(file, 12);
    // A chunk size of 0 would keep the loop in PackRzip from ever advancing. Limiting the total
    // also bounds the reservation below and the size of each chunk.
    if (result.rzipChunkSize == 0 || total == 0 || total > kMaxStateSize) {
        throw LayerError("the RZIP header gives impossible sizes");
    }
    result.content.reserve(static_cast<std::size_t>(total));
    std::size_t at = kRzipHeaderSize;
    while (at < file.size()) {
        if (file.size() - at < 4) {
            throw LayerError("an RZIP chunk header is cut short");
        }
        const std::uint32_t compressed = ReadLe32(file, at);
        at += 4;
        // Comparing with the bytes that are left, rather than adding to `at`, keeps a huge length
        // from overflowing.
        if (compressed == 0 || file.size() - at < compressed) {
            throw LayerError("an RZIP chunk is cut short");
        }
        const std::size_t remaining = static_cast<std::size_t>(total) - result.content.size();
        if (remaining == 0) {
            throw LayerError("the RZIP data holds more chunks than its size says");
        }
        // Each chunk unpacks to the full chunk size except perhaps the last. A total of 300000
        // with chunks of 131072 gives 131072, 131072 and 37856.
        const std::size_t expected = std::min<std::size_t>(result.rzipChunkSize, remaining);
        const Bytes chunk =
            UnpackRzipChunk(result.rzipVersion, file.subspan(at, compressed), expected);
        result.content.insert(result.content.end(), chunk.begin(), chunk.end());
        at += compressed;
    }
    // The loop ends with the file, so chunks missing at its end show up here as a total that was
    // not reached.
    if (result.content.size() != total) {
        throw LayerError("the RZIP data is cut short");
    }
    return result;
}

Bytes PackRzip(const Unpacked& like, std::span<const std::uint8_t> content) {
    Bytes file(kRzipMagic.begin(), kRzipMagic.end());
    file.push_back(static_cast<std::uint8_t>(like.rzipVersion));
    file.push_back('#');
    AppendLe32(file, like.rzipChunkSize);
    AppendLe64(file, content.size());
    // Splits the content at the original chunk size, and puts each chunk's compressed length in
    // front of it as UnpackRzip expects. The last chunk may be shorter.
    for (std::size_t at = 0; at < content.size(); at += like.rzipChunkSize) {
        const std::size_t length = std::min<std::size_t>(like.rzipChunkSize, content.size() - at);
        const Bytes chunk = PackRzipChunk(like.rzipVersion, content.subspan(at, length));
        AppendLe32(file, static_cast<std::uint32_t>(chunk.size()));
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

}  // namespace

// Looks at the leading bytes alone, so it serves both whole files and the short heads given to
// PeekContent. Whatever matches no signature counts as unpacked.
Packing PackingOf(std::span<const std::uint8_t> head) {
    if (StartsWith(head, kGzipMagic)) {
        return Packing::Gzip;
    }
    if (StartsWith(head, kRzipMagic)) {
        return Packing::Rzip;
    }
    if (StartsWith(head, kMesenMagic)) {
        return Packing::Mesen;
    }
    return Packing::None;
}

Unpacked Unpack(std::span<const std::uint8_t> file) {
    switch (PackingOf(file)) {
        case Packing::Gzip:
            return UnpackGzip(file);
        case Packing::Rzip:
            return UnpackRzip(file);
        case Packing::Mesen:
            return UnpackMesen(file);
        case Packing::None:
            break;
    }
    // An unrecognised file is not an error: its bytes are the content, unchanged.
    Unpacked result;
    result.content.assign(file.begin(), file.end());
    return result;
}

// Follows the packing recorded in `like` and does not look at `content`, which must be unpacked
// data.
Bytes Pack(const Unpacked& like, std::span<const std::uint8_t> content) {
    switch (like.packing) {
        case Packing::Gzip:
            return PackGzip(like, content);
        case Packing::Rzip:
            return PackRzip(like, content);
        case Packing::Mesen:
            return PackMesen(like, content);
        case Packing::None:
            break;
    }
    return Bytes(content.begin(), content.end());
}

namespace {

// Inflates as much of `input` as there is, up to `count` bytes of output.
Bytes InflateStart(std::span<const std::uint8_t> input, int windowBits, std::size_t count) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return {};
    }
    Bytes output(count);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    // The status is ignored on purpose: the input is usually cut off in mid-stream, and whatever
    // came out before that point is still useful. What avail_out has left over tells how much that
    // is.
    inflate(&stream, Z_SYNC_FLUSH);
    output.resize(count - stream.avail_out);
    inflateEnd(&stream);
    return output;
}

Bytes PeekRzip(std::span<const std::uint8_t> head, std::size_t count) {
    // Needs the file header and the length field of the first chunk, 20 + 4 bytes.
    if (head.size() < kRzipHeaderSize + 4) {
        return {};
    }
    const std::uint32_t compressed = ReadLe32(head, kRzipHeaderSize);
    // `head` may end inside the first chunk, so the chunk is clamped to the bytes present. Later
    // chunks are not looked at, so the result can be shorter than `count` even for a whole file.
    const auto chunk =
        head.subspan(kRzipHeaderSize + 4)
            .first(std::min<std::size_t>(compressed, head.size() - kRzipHeaderSize - 4));
    if (head[6] == 1) {
        return InflateStart(chunk, MAX_WBITS, count);
    }
#ifdef VALDRAKE_HAVE_ZSTD
    // A Zstandard block is only decoded whole, so the chunk's first block must be there.
    ZSTD_DStream* stream = ZSTD_createDStream();
    if (stream == nullptr) {
        return {};
    }
    Bytes output(count);
    ZSTD_inBuffer in{chunk.data(), chunk.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    const std::size_t status = ZSTD_decompressStream(stream, &out, &in);
    ZSTD_freeDStream(stream);
    // After an error nothing in the buffer is used; otherwise out.pos is the number of bytes
    // produced.
    output.resize(ZSTD_isError(status) ? 0 : out.pos);
    return output;
#else
    return {};
#endif
}

}  // namespace

Bytes PeekContent(std::span<const std::uint8_t> head, std::size_t count) {
    switch (PackingOf(head)) {
        case Packing::Gzip:
            try {
                // A header longer than `head` makes GzipHeaderLength throw, which here means no
                // more than that too little was read to tell.
                return InflateStart(head.subspan(GzipHeaderLength(head)), -MAX_WBITS, count);
            } catch (const LayerError&) {
                return {};
            }
        case Packing::Rzip:
            return PeekRzip(head, count);
        case Packing::Mesen:
            // The console data has no signature of its own.
            return {};
        case Packing::None:
            break;
    }
    return Bytes(head.begin(),
                 head.begin() + static_cast<std::ptrdiff_t>(std::min(count, head.size())));
}

// Fixed when the program is built. Without Zstandard, RZIP version 2 chunks make Unpack and Pack
// throw, and PeekContent returns nothing for them.
bool HaveZstandard() {
#ifdef VALDRAKE_HAVE_ZSTD
    return true;
#else
    return false;
#endif
}

}  // namespace valdrake
