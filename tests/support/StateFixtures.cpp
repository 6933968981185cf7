#include "StateFixtures.h"

#include <zlib.h>
#ifdef VALDRAKE_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace valdrake::test {

namespace {

void Append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

void AppendLe32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint32_t Le32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 |
           std::uint32_t{bytes.at(at + 2)} << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
}

}  // namespace

void AppendSnes9xBlock(Bytes& out, const std::string& name, const Bytes& data) {
    if (data.size() <= 999999) {
        char header[12];
        std::snprintf(header, sizeof header, "%s:%06zu:", name.c_str(), data.size());
        Append(out, header);
    } else {
        Append(out, name + ":------:");
        const auto length = static_cast<std::uint32_t>(data.size());
        for (int i = 0; i < 4; ++i) {
            out[out.size() - 5 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(length >> (24 - 8 * i));
        }
    }
    out.insert(out.end(), data.begin(), data.end());
}

namespace {

Bytes Pattern(std::size_t length, unsigned seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) ^ (i >> 5));
    }
    return bytes;
}

void AppendPaddedBlock(Bytes& out, const char* id, const Bytes& data) {
    Append(out, std::string(id, 4));
    AppendLe32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 7) / 8 * 8, 0);
}

}  // namespace

Bytes MakeWram() {
    Bytes wram = Pattern(128 * 1024, 3);
    const WramBytes values{{0x1A9C, 0x34}, {0x1A9D, 0x12}, {0x1AA0, 0x03},
                           {0x1ADC, 0x00}, {0x1ADD, 0x05}, {0x1AE0, 0x02}};
    for (const auto& [address, value] : values) {
        wram[address] = value;
    }
    return wram;
}

Bytes MakeSnes9xStream(const Bytes& wram, bool bigBlock) {
    Bytes out;
    Append(out, "#!s9xsnp:0012\n");
    const std::string nameBlock = "Valdrake (USA)";
    AppendSnes9xBlock(out, "NAM", Bytes(nameBlock.begin(), nameBlock.end()));
    AppendSnes9xBlock(out, "CPU", Pattern(48, 1));
    AppendSnes9xBlock(out, "REG", Pattern(15, 2));
    AppendSnes9xBlock(out, "PPU", Pattern(2173, 4));
    AppendSnes9xBlock(out, "DMA", Pattern(96, 5));
    AppendSnes9xBlock(out, "VRA", Pattern(0x10000, 6));
    AppendSnes9xBlock(out, "RAM", wram);
    AppendSnes9xBlock(out, "SRA", Pattern(0x2000, 7));
    AppendSnes9xBlock(out, "FIL", Pattern(0x8000, 8));
    AppendSnes9xBlock(out, "SND", Pattern(66616, 9));
    AppendSnes9xBlock(out, "CTL", Pattern(61, 10));
    AppendSnes9xBlock(out, "TIM", Pattern(36, 11));
    if (bigBlock) {
        AppendSnes9xBlock(out, "BIG", Pattern(1000005, 12));
    }
    return out;
}

Bytes MakeRetroArchContainer(const Bytes& core, bool replay) {
    Bytes out;
    Append(out, std::string("RASTATE\x01", 8));
    AppendPaddedBlock(out, "MEM ", core);
    AppendPaddedBlock(out, "ACHV", Pattern(13, 13));
    if (replay) {
        AppendPaddedBlock(out, "RPLY", Pattern(301, 14));
    }
    AppendPaddedBlock(out, "END ", {});
    return out;
}

Bytes Gzip(const Bytes& content) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    gz_header header{};
    std::string name = "valdrake.000";
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.os = 3;
    header.time = 1700000000;
    deflateSetHeader(&stream, &header);
    Bytes out(deflateBound(&stream, content.size()) + 64);
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        throw std::runtime_error("gzip failed");
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes Gunzip(const Bytes& file) {
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    Bytes out(64 * 1024 * 1024);
    stream.next_in = const_cast<Bytef*>(file.data());
    stream.avail_in = static_cast<uInt>(file.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END || stream.avail_in != 0) {
        throw std::runtime_error("not one whole gzip member");
    }
    return out;
}

Bytes Rzip(const Bytes& content, int version, std::uint32_t chunkSize, int level) {
    Bytes out;
    Append(out, "#RZIPv");
    out.push_back(static_cast<std::uint8_t>(version));
    out.push_back('#');
    AppendLe32(out, chunkSize);
    AppendLe32(out, static_cast<std::uint32_t>(content.size()));
    AppendLe32(out, 0);
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        const std::size_t length = std::min<std::size_t>(chunkSize, content.size() - at);
        Bytes chunk;
        if (version == 1) {
            uLongf size = compressBound(static_cast<uLong>(length));
            chunk.resize(size);
            compress2(chunk.data(), &size, content.data() + at, static_cast<uLong>(length),
                      level != 0 ? level : 6);
            chunk.resize(size);
        } else {
#ifdef VALDRAKE_HAVE_ZSTD
            chunk.resize(ZSTD_compressBound(length));
            chunk.resize(ZSTD_compress(chunk.data(), chunk.size(), content.data() + at, length,
                                       level != 0 ? level : 3));
#else
            throw std::runtime_error("no Zstandard in this build");
#endif
        }
        AppendLe32(out, static_cast<std::uint32_t>(chunk.size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

std::vector<Bytes> RzipChunks(const Bytes& file) {
    std::vector<Bytes> chunks;
    for (std::size_t at = 20; at + 4 <= file.size();) {
        const std::size_t length = Le32(file, at);
        chunks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
        at += 4 + length;
    }
    return chunks;
}

std::uint32_t RzipChunkSize(const Bytes& file) {
    return Le32(file, 8);
}

Bytes Unrzip(const Bytes& file) {
    const int version = file.at(6);
    const std::uint32_t chunkSize = Le32(file, 8);
    const std::uint32_t total = Le32(file, 12);
    Bytes out;
    std::size_t at = 20;
    while (at < file.size()) {
        const std::uint32_t compressed = Le32(file, at);
        at += 4;
        Bytes chunk(std::min<std::size_t>(chunkSize, total - out.size()));
        if (version == 1) {
            uLongf size = static_cast<uLongf>(chunk.size());
            if (uncompress(chunk.data(), &size, file.data() + at, compressed) != Z_OK ||
                size != chunk.size()) {
                throw std::runtime_error("bad zlib chunk");
            }
        } else {
#ifdef VALDRAKE_HAVE_ZSTD
            if (ZSTD_decompress(chunk.data(), chunk.size(), file.data() + at, compressed) !=
                chunk.size()) {
                throw std::runtime_error("bad zstd chunk");
            }
#else
            throw std::runtime_error("no Zstandard in this build");
#endif
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
        at += compressed;
    }
    if (out.size() != total) {
        throw std::runtime_error("RZIP size mismatch");
    }
    return out;
}

}  // namespace valdrake::test
