#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "LayerError.h"
#include "MesenPacking.h"

#ifdef VALDRAKE_HAVE_ZSTD
#include <zstd.h>
#endif

namespace valdrake {

namespace {

constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr std::string_view kRzipMagic = "#RZIPv";
constexpr std::size_t kRzipHeaderSize = 20;
// RetroArch writes 128 KiB chunks. Smaller ones serve no writer and only multiply the
// per-chunk work: at 4 KiB a state at the size limit still has at most 16384 chunks.
constexpr std::uint32_t kMinRzipChunkSize = 4096;

// ---- gzip (RFC 1952), one member ----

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

// Deflate never expands more than about 1032 to 1; no stream can unpack to more than
// this, whatever a header claims, so buffers are sized by what the input can hold.
std::size_t MostOutputOf(std::size_t inputSize) {
    return std::min(kMaxStateSize, inputSize * 1032 + 1024);
}

// One zlib inflate stream, reset between the streams of one file rather than set up
// anew for each of them.
class Inflater {
  public:
    explicit Inflater(int windowBits) {
        if (inflateInit2(&stream_, windowBits) != Z_OK) {
            throw LayerError("zlib cannot be started");
        }
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates one whole stream from the start of `input` onto the end of `output`; it
    // must unpack to at most `limit` bytes: unpacking stops there. Returns how many
    // input bytes the stream took.
    // Runs one stream from the start of `input` without keeping what it unpacks, only
    // to learn where it ends: returns how many input bytes it took, or nothing when the
    // input ends first. Fails when it is damaged or unpacks to more than `limit` bytes.
    std::optional<std::size_t> measureOne(std::span<const std::uint8_t> input, std::size_t limit) {
        if (inflateReset(&stream_) != Z_OK) {
            throw LayerError("zlib cannot be started");
        }
        std::vector<std::uint8_t> sink(64 * 1024);
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        std::size_t produced = 0;
        int status = Z_OK;
        while (status == Z_OK) {
            stream_.next_out = sink.data();
            stream_.avail_out = static_cast<uInt>(sink.size());
            status = inflate(&stream_, Z_NO_FLUSH);
            produced += sink.size() - stream_.avail_out;
            if (produced > limit) {
                throw LayerError("the compressed state unpacks to more than a save state holds");
            }
        }
        if (status == Z_STREAM_END) {
            return input.size() - stream_.avail_in;
        }
        if (status == Z_BUF_ERROR && stream_.avail_in == 0) {
            return std::nullopt;
        }
        throw LayerError("the compressed data is damaged or cut short");
    }

    std::size_t inflateOne(std::span<const std::uint8_t> input, std::size_t limit, Bytes& output) {
        if (inflateReset(&stream_) != Z_OK) {
            throw LayerError("zlib cannot be started");
        }
        // One byte more than allowed, to see a stream that goes on past its limit.
        const std::size_t at = output.size();
        const std::size_t room = std::min(limit, MostOutputOf(input.size())) + 1;
        output.resize(at + room);
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        stream_.next_out = output.data() + at;
        stream_.avail_out = static_cast<uInt>(room);
        int status = Z_OK;
        while (status == Z_OK && stream_.avail_out > 0) {
            status = inflate(&stream_, Z_NO_FLUSH);
        }
        const std::size_t produced = room - stream_.avail_out;
        output.resize(at + produced);
        if (produced > limit) {
            throw LayerError("the compressed data unpacks to more than its container declares");
        }
        if (status != Z_STREAM_END) {
            throw LayerError("the compressed data is damaged or cut short");
        }
        return input.size() - stream_.avail_in;
    }

  private:
    z_stream stream_{};
};

// One zlib deflate stream, reset between the streams of one file.
class Deflater {
  public:
    Deflater(int windowBits, int level) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw LayerError("zlib cannot be started");
        }
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends `input`, deflated as one whole stream, to `output`; returns its length.
    std::size_t deflateOne(std::span<const std::uint8_t> input, Bytes& output) {
        if (deflateReset(&stream_) != Z_OK) {
            throw LayerError("zlib cannot be started");
        }
        const std::size_t at = output.size();
        output.resize(at + deflateBound(&stream_, static_cast<uLong>(input.size())));
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        stream_.next_out = output.data() + at;
        stream_.avail_out = static_cast<uInt>(output.size() - at);
        const int status = deflate(&stream_, Z_FINISH);
        const std::size_t length = stream_.total_out;
        output.resize(at + length);
        if (status != Z_STREAM_END) {
            throw LayerError("the state cannot be compressed");
        }
        return length;
    }

  private:
    z_stream stream_{};
};

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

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

// ---- RZIP (RetroArch) ----

// What unpacks the chunks of one RZIP file: one decompression context for all of them.
class RzipChunkReader {
  public:
    explicit RzipChunkReader(int version) : version_(version), inflater_(MAX_WBITS) {
#ifdef VALDRAKE_HAVE_ZSTD
        if (version_ == 2) {
            zstd_ = ZSTD_createDCtx();
            if (zstd_ == nullptr) {
                throw LayerError("Zstandard cannot be started");
            }
        }
#endif
    }
    ~RzipChunkReader() {
#ifdef VALDRAKE_HAVE_ZSTD
        ZSTD_freeDCtx(zstd_);
#endif
    }
    RzipChunkReader(const RzipChunkReader&) = delete;
    RzipChunkReader& operator=(const RzipChunkReader&) = delete;

    // Appends the chunk's content, which must be exactly `expected` bytes, to `content`.
    void unpack(std::span<const std::uint8_t> chunk, std::size_t expected, Bytes& content) {
        if (version_ == 1) {
            const std::size_t at = content.size();
            if (inflater_.inflateOne(chunk, expected, content) != chunk.size() ||
                content.size() - at != expected) {
                throw LayerError("an RZIP chunk does not hold what its header says");
            }
            return;
        }
#ifdef VALDRAKE_HAVE_ZSTD
        if (ZSTD_findFrameCompressedSize(chunk.data(), chunk.size()) != chunk.size()) {
            throw LayerError("an RZIP chunk is not one whole Zstandard frame");
        }
        // Straight into place; Zstandard stops at the room it is given.
        const std::size_t at = content.size();
        content.resize(at + expected);
        const std::size_t size =
            ZSTD_decompressDCtx(zstd_, content.data() + at, expected, chunk.data(), chunk.size());
        if (ZSTD_isError(size) || size != expected) {
            throw LayerError("an RZIP chunk does not hold what its header says");
        }
#else
        (void)chunk;
        (void)expected;
        (void)content;
        throw LayerError("this build cannot read Zstandard-compressed states");
#endif
    }

  private:
    int version_;
    Inflater inflater_;
#ifdef VALDRAKE_HAVE_ZSTD
    ZSTD_DCtx* zstd_ = nullptr;
#endif
};

// What packs the chunks of one RZIP file: one compression context for all of them.
class RzipChunkWriter {
  public:
    explicit RzipChunkWriter(int version)
        : version_(version), deflater_(MAX_WBITS, Z_DEFAULT_COMPRESSION) {
#ifdef VALDRAKE_HAVE_ZSTD
        if (version_ == 2) {
            zstd_ = ZSTD_createCCtx();
            if (zstd_ == nullptr) {
                throw LayerError("Zstandard cannot be started");
            }
        }
#endif
    }
    ~RzipChunkWriter() {
#ifdef VALDRAKE_HAVE_ZSTD
        ZSTD_freeCCtx(zstd_);
#endif
    }
    RzipChunkWriter(const RzipChunkWriter&) = delete;
    RzipChunkWriter& operator=(const RzipChunkWriter&) = delete;

    // Appends the chunk's 4-byte compressed length and its compressed bytes to `file`.
    void pack(std::span<const std::uint8_t> chunk, Bytes& file) {
        const std::size_t lengthAt = file.size();
        AppendLe32(file, 0);
        std::size_t length = 0;
        if (version_ == 1) {
            length = deflater_.deflateOne(chunk, file);
        } else {
#ifdef VALDRAKE_HAVE_ZSTD
            const std::size_t at = file.size();
            file.resize(at + ZSTD_compressBound(chunk.size()));
            length = ZSTD_compressCCtx(zstd_, file.data() + at, file.size() - at, chunk.data(),
                                       chunk.size(), ZSTD_CLEVEL_DEFAULT);
            if (ZSTD_isError(length)) {
                throw LayerError("the state cannot be compressed");
            }
            file.resize(at + length);
#else
            throw LayerError("this build cannot write Zstandard-compressed states");
#endif
        }
        for (int i = 0; i < 4; ++i) {
            file[lengthAt + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(length >> (8 * i));
        }
    }

  private:
    int version_;
    Deflater deflater_;
#ifdef VALDRAKE_HAVE_ZSTD
    ZSTD_CCtx* zstd_ = nullptr;
#endif
};

Unpacked UnpackRzip(std::span<const std::uint8_t> file, bool keepChunks) {
    if (file.size() < kRzipHeaderSize || file[7] != '#') {
        throw LayerError("the RZIP header is damaged");
    }
    Unpacked result;
    result.packing = &packings::kRzip;
    result.rzipVersion = file[6];
    if (result.rzipVersion != 1 && result.rzipVersion != 2) {
        throw LayerError("RZIP version " + std::to_string(result.rzipVersion) + " is unknown");
    }
    result.rzipChunkSize = ReadLe32(file, 8);
    const std::uint64_t total = ReadLe64(file, 12);
    if (total == 0 || total > kMaxStateSize) {
        throw LayerError("the RZIP header gives impossible sizes");
    }
    if (result.rzipChunkSize < kMinRzipChunkSize) {
        throw LayerError("its RZIP chunks of " + std::to_string(result.rzipChunkSize) +
                         " bytes are smaller than any RetroArch writes (at least " +
                         std::to_string(kMinRzipChunkSize) + ")");
    }
    // Every chunk must be able to hold what it unpacks to; anything bigger is padding
    // a writer would not make, and would cost work for nothing.
#ifdef VALDRAKE_HAVE_ZSTD
    const std::size_t largestChunk = result.rzipVersion == 1
                                         ? compressBound(result.rzipChunkSize)
                                         : ZSTD_compressBound(result.rzipChunkSize);
#else
    const std::size_t largestChunk = compressBound(result.rzipChunkSize);
#endif
    RzipChunkReader reader(result.rzipVersion);
    result.content.reserve(static_cast<std::size_t>(total) + 1);  // as Inflater::inflateOne needs
    std::size_t at = kRzipHeaderSize;
    while (at < file.size()) {
        if (file.size() - at < 4) {
            throw LayerError("an RZIP chunk header is cut short");
        }
        const std::uint32_t compressed = ReadLe32(file, at);
        at += 4;
        if (compressed == 0 || file.size() - at < compressed) {
            throw LayerError("an RZIP chunk is cut short");
        }
        if (compressed > largestChunk) {
            throw LayerError("an RZIP chunk is larger than its content could need");
        }
        const std::size_t remaining = static_cast<std::size_t>(total) - result.content.size();
        if (remaining == 0) {
            throw LayerError("the RZIP data holds more chunks than its size says");
        }
        const std::size_t expected = std::min<std::size_t>(result.rzipChunkSize, remaining);
        const auto chunk = file.subspan(at, compressed);
        reader.unpack(chunk, expected, result.content);
        if (keepChunks) {
            result.rzipChunks.emplace_back(chunk.begin(), chunk.end());
        }
        at += compressed;
    }
    if (result.content.size() != total) {
        throw LayerError("the RZIP data is cut short");
    }
    return result;
}

// Whether chunk `index` of `like`, which starts at `at`, held exactly `chunk` when it
// was read, so that its compressed bytes can stand for `chunk`.
bool SameChunkContent(const Unpacked& like, std::size_t index, std::size_t at,
                      std::span<const std::uint8_t> chunk) {
    return index < like.rzipChunks.size() && at + chunk.size() <= like.content.size() &&
           std::equal(chunk.begin(), chunk.end(),
                      like.content.begin() + static_cast<std::ptrdiff_t>(at));
}

Bytes PackRzip(const Unpacked& like, std::span<const std::uint8_t> content) {
    Bytes file(kRzipMagic.begin(), kRzipMagic.end());
    file.push_back(static_cast<std::uint8_t>(like.rzipVersion));
    file.push_back('#');
    AppendLe32(file, like.rzipChunkSize);
    AppendLe64(file, content.size());
    RzipChunkWriter writer(like.rzipVersion);
    std::size_t index = 0;
    for (std::size_t at = 0; at < content.size(); at += like.rzipChunkSize, ++index) {
        const std::size_t length = std::min<std::size_t>(like.rzipChunkSize, content.size() - at);
        const auto chunk = content.subspan(at, length);
        if (SameChunkContent(like, index, at, chunk)) {
            AppendLe32(file, static_cast<std::uint32_t>(like.rzipChunks[index].size()));
            file.insert(file.end(), like.rzipChunks[index].begin(), like.rzipChunks[index].end());
        } else {
            writer.pack(chunk, file);
        }
    }
    return file;
}

void CheckRzip(const Unpacked& like, std::span<const std::uint8_t> content,
               std::span<const std::uint8_t> file) {
    if (file.size() < kRzipHeaderSize || !StartsWith(file, kRzipMagic) ||
        file[6] != like.rzipVersion || file[7] != '#' || ReadLe32(file, 8) != like.rzipChunkSize ||
        ReadLe64(file, 12) != content.size()) {
        throw LayerError("the RZIP header was not written as it was read");
    }
    RzipChunkReader reader(like.rzipVersion);
    Bytes unpacked;
    std::size_t at = kRzipHeaderSize;
    std::size_t done = 0;
    for (std::size_t index = 0; done < content.size(); ++index) {
        if (file.size() - at < 4) {
            throw LayerError("an RZIP chunk header is cut short");
        }
        const std::uint32_t compressed = ReadLe32(file, at);
        at += 4;
        if (compressed == 0 || file.size() - at < compressed) {
            throw LayerError("an RZIP chunk is cut short");
        }
        const auto chunk = file.subspan(at, compressed);
        const std::size_t length = std::min<std::size_t>(like.rzipChunkSize, content.size() - done);
        const auto expected = content.subspan(done, length);
        const bool copied = SameChunkContent(like, index, done, expected) &&
                            std::equal(chunk.begin(), chunk.end(), like.rzipChunks[index].begin(),
                                       like.rzipChunks[index].end());
        if (!copied) {
            unpacked.clear();
            reader.unpack(chunk, length, unpacked);
            if (!std::equal(unpacked.begin(), unpacked.end(), expected.begin(), expected.end())) {
                throw LayerError("an RZIP chunk does not read back as written");
            }
        }
        at += compressed;
        done += length;
    }
    if (at != file.size()) {
        throw LayerError("the RZIP data holds more chunks than its size says");
    }
}

// Unpacks `file` again in the wrapper of `like`, whole, and compares.
void CheckByUnpacking(const Unpacked& like, std::span<const std::uint8_t> content,
                      std::span<const std::uint8_t> file) {
    if (!StartsWith(file, like.packing->magic) ||
        !std::ranges::equal(like.packing->unpack(file, false).content, content)) {
        throw LayerError("the re-encoded state does not read back as written");
    }
}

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
    inflate(&stream, Z_SYNC_FLUSH);
    output.resize(count - stream.avail_out);
    inflateEnd(&stream);
    return output;
}

Bytes PeekRzip(std::span<const std::uint8_t> head, std::size_t count) {
    if (head.size() < kRzipHeaderSize + 4) {
        return {};
    }
    const std::uint32_t compressed = ReadLe32(head, kRzipHeaderSize);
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
    output.resize(ZSTD_isError(status) ? 0 : out.pos);
    return output;
#else
    return {};
#endif
}

Bytes PeekGzip(std::span<const std::uint8_t> head, std::size_t count) {
    try {
        return InflateStart(head.subspan(GzipHeaderLength(head)), -MAX_WBITS, count);
    } catch (const LayerError&) {
        return {};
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
