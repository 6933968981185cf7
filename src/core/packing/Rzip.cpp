#include "Rzip.h"

#include <algorithm>
#include <string>

#include "ByteOrder.h"
#include "LayerError.h"
#include "StateSizeLimit.h"
#include "ZlibStreams.h"

#ifdef VALDRAKE_HAVE_ZSTD
#include <zstd.h>
#endif

namespace valdrake {

namespace {

constexpr std::size_t kRzipHeaderSize = 20;
// RetroArch writes 128 KiB chunks. Smaller ones serve no writer and only multiply the
// per-chunk work: at 4 KiB a state at the size limit still has at most 16384 chunks.
constexpr std::uint32_t kMinRzipChunkSize = 4096;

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

// The most a chunk of `chunkSize` bytes of content can take compressed: every chunk
// must be able to hold what it unpacks to; anything bigger is padding a writer would not
// make, and would cost work for nothing.
std::size_t LargestRzipChunk(int version, std::uint32_t chunkSize) {
#ifdef VALDRAKE_HAVE_ZSTD
    return version == 1 ? compressBound(chunkSize) : ZSTD_compressBound(chunkSize);
#else
    (void)version;
    return compressBound(chunkSize);
#endif
}

// Walks the chunks after the header of an RZIP file with chunks of `chunkSize` bytes of
// content, `total` in all: calls visit(index, chunk, offset, length) with each chunk's
// compressed bytes and the place and length of the content it must unpack to. Throws
// LayerError when a chunk is cut short or too large, or the chunks do not add up to
// `total`.
template <typename Visit>
void WalkRzipChunks(std::span<const std::uint8_t> file, int version, std::uint32_t chunkSize,
                    std::size_t total, Visit visit) {
    const std::size_t largestChunk = LargestRzipChunk(version, chunkSize);
    std::size_t at = kRzipHeaderSize;
    std::size_t done = 0;
    for (std::size_t index = 0; at < file.size(); ++index) {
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
        if (done == total) {
            throw LayerError("the RZIP data holds more chunks than its size says");
        }
        const std::size_t length = std::min<std::size_t>(chunkSize, total - done);
        visit(index, file.subspan(at, compressed), done, length);
        at += compressed;
        done += length;
    }
    if (done != total) {
        throw LayerError("the RZIP data is cut short");
    }
}

// Whether chunk `index` of `like`, which starts at `at`, held exactly `chunk` when it
// was read, so that its compressed bytes can stand for `chunk`.
bool SameChunkContent(const Unpacked& like, std::size_t index, std::size_t at,
                      std::span<const std::uint8_t> chunk) {
    return index < like.rzipChunks.size() && at + chunk.size() <= like.content.size() &&
           std::equal(chunk.begin(), chunk.end(),
                      like.content.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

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
    RzipChunkReader reader(result.rzipVersion);
    result.content.reserve(static_cast<std::size_t>(total) + 1);  // as Inflater::inflateOne needs
    WalkRzipChunks(
        file, result.rzipVersion, result.rzipChunkSize, static_cast<std::size_t>(total),
        [&](std::size_t, std::span<const std::uint8_t> chunk, std::size_t, std::size_t length) {
            reader.unpack(chunk, length, result.content);
            if (keepChunks) {
                result.rzipChunks.emplace_back(chunk.begin(), chunk.end());
            }
        });
    return result;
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
    WalkRzipChunks(file, like.rzipVersion, like.rzipChunkSize, content.size(),
                   [&](std::size_t index, std::span<const std::uint8_t> chunk, std::size_t at,
                       std::size_t length) {
                       const auto expected = content.subspan(at, length);
                       const bool copied =
                           SameChunkContent(like, index, at, expected) &&
                           std::equal(chunk.begin(), chunk.end(), like.rzipChunks[index].begin(),
                                      like.rzipChunks[index].end());
                       if (!copied) {
                           unpacked.clear();
                           reader.unpack(chunk, length, unpacked);
                           if (!std::equal(unpacked.begin(), unpacked.end(), expected.begin(),
                                           expected.end())) {
                               throw LayerError("an RZIP chunk does not read back as written");
                           }
                       }
                   });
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

}  // namespace valdrake
