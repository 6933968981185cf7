/*
 * Builds emulator save states in memory as byte vectors, and packs and unpacks them as gzip or
 * RZIP. A test typically passes the result of MakeWram to one of the state builders, may put that
 * in a container, and then compresses it. Regions whose content does not matter are filled by
 * Pattern under differing seeds, so the output is the same on every run. Lengths are written
 * before the data they describe, or patched in once the total is known. The unpacking functions
 * use fixed header offsets, which must change together with the matching builders.
 */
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

// Copies the string's whole size, not up to the first zero, so names padded with zeros keep their
// padding.
void Append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Writes the low byte first: 0x00102900 becomes 00 29 10 00.
void AppendLe32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Reads what AppendLe32 writes. The at() calls make a field that runs past the end throw
// std::out_of_range.
std::uint32_t Le32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 |
           std::uint32_t{bytes.at(at + 2)} << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
}

}  // namespace

void AppendSnes9xBlock(Bytes& out, const std::string& name, const Bytes& data) {
    if (data.size() <= 999999) {
        // Exactly enough for a three-letter name, two colons, six digits and the terminating zero,
        // as in "CPU:000048:". A longer name would be cut off by snprintf and lose part of the
        // length.
        char header[12];
        std::snprintf(header, sizeof header, "%s:%06zu:", name.c_str(), data.size());
        Append(out, header);
    } else {
        // Six digits cannot hold the length, so dashes stand in their place and the last four are
        // overwritten with it, high byte first. The index counts back from the end to skip the
        // closing colon: for 1000005 bytes the header reads "BIG:--", then 00 0F 42 45, then ":".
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

// Multiplying by 7 alone would repeat every 256 bytes; mixing in i >> 5 stretches the period to
// 8192, so misplaced data is more likely to show. With seed 3, byte 32 is (224 + 3) ^ 1 = 226.
Bytes Pattern(std::size_t length, unsigned seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) ^ (i >> 5));
    }
    return bytes;
}

// The length field holds the unpadded size, and zeros then fill up to a multiple of 8. Rounding
// uses the size of the whole buffer, which works because the container starts with 8 bytes and
// each block ends on a boundary. A 13-byte block takes 8 + 13 = 21 bytes, padded to 24. The id
// must have at least four characters.
void AppendPaddedBlock(Bytes& out, const char* id, const Bytes& data) {
    Append(out, std::string(id, 4));
    AppendLe32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 7) / 8 * 8, 0);
}

}  // namespace

Bytes MakeWram() {
    Bytes wram = Pattern(128 * 1024, 3);
    // Scores are packed decimal, two digits to a byte with the low pair first: 1234 is 0x34 then
    // 0x12, and 500 is 0x00 then 0x05. The addresses serve directly as indexes into the buffer.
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
    // The explicit length takes in the byte after the name and makes the prefix 8 bytes, on which
    // the padding of the blocks depends.
    Append(out, std::string("RASTATE\x01", 8));
    AppendPaddedBlock(out, "MEM ", core);
    AppendPaddedBlock(out, "ACHV", Pattern(13, 13));
    if (replay) {
        AppendPaddedBlock(out, "RPLY", Pattern(301, 14));
    }
    AppendPaddedBlock(out, "END ", {});
    return out;
}

namespace {

void AppendMednafenSection(Bytes& out, const std::string& name,
                           const std::vector<std::pair<std::string, Bytes>>& entries) {
    // The entries are gathered first because the section's length precedes them. An entry is a
    // one-byte name length, the name, a 32-bit data length and the data, so "PC" with 2 bytes
    // takes 1 + 2 + 4 + 2 = 9. Entry names must therefore stay within 255 bytes.
    Bytes section;
    for (const auto& [entry, data] : entries) {
        section.push_back(static_cast<std::uint8_t>(entry.size()));
        Append(section, entry);
        AppendLe32(section, static_cast<std::uint32_t>(data.size()));
        section.insert(section.end(), data.begin(), data.end());
    }
    std::string padded = name;
    // The name field is always 32 bytes; resize would also cut a longer name.
    padded.resize(32, '\0');
    Append(out, padded);
    AppendLe32(out, static_cast<std::uint32_t>(section.size()));
    out.insert(out.end(), section.begin(), section.end());
}

}  // namespace

Bytes MakeMednafenState(const Bytes& wram, MednafenModule module) {
    Bytes out;
    Append(out, "MDFNSVST");
    AppendLe32(out, 1700000000);
    AppendLe32(out, 0);
    AppendLe32(out, 0x00102900);  // Mednafen 1.29.0
    AppendLe32(out, 0);           // the total length, set below
    AppendLe32(out, 4);
    AppendLe32(out, 2);
    // Three bytes for each pixel of the 4 by 2 preview, 24 in all, in step with the two fields
    // just written.
    const Bytes preview = Pattern(4 * 2 * 3, 20);
    out.insert(out.end(), preview.begin(), preview.end());
    AppendMednafenSection(out, "MDFNRINP",
                          {{"Port0", Pattern(17, 21)}, {"Port1", Pattern(17, 22)}});
    if (module == MednafenModule::SnesFaust) {
        AppendMednafenSection(out, "SNES", {{"Ram", Pattern(3, 23)}, {"WRAM", wram}});
        AppendMednafenSection(out, "CPU", {{"PC", Pattern(2, 24)}, {"A", Pattern(2, 25)}});
        AppendMednafenSection(out, "CART", {});
    } else {
        // This entry is a complete state nested in the section, with work RAM starting 4 + 4 + 4 +
        // 512 = 524 bytes into it.
        Bytes omniCat;
        Append(omniCat, "BST1");
        AppendLe32(omniCat, 4);
        AppendLe32(omniCat, 0xDB6DA9BF);  // the ROM's CRC32
        const Bytes description = Pattern(512, 26);
        omniCat.insert(omniCat.end(), description.begin(), description.end());
        omniCat.insert(omniCat.end(), wram.begin(), wram.end());
        const Bytes rest = Pattern(167455, 27);
        omniCat.insert(omniCat.end(), rest.begin(), rest.end());
        AppendMednafenSection(out, "DATA", {{"OmniCat", omniCat}, {"PadLatch", Pattern(16, 28)}});
    }
    // The total counts the whole state, header included, so it can be filled in only after the
    // last section. Its field is at 20, after the 8-byte magic and three 32-bit fields.
    const auto total = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) {
        out[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (8 * i));
    }
    return out;
}

// The match is exact and case-sensitive, and an unknown name throws. MakeBsnesMercuryState sizes
// its filler from this value.
std::size_t BsnesMercuryLengthWithoutSram(const std::string& profile) {
    if (profile == "Accuracy") {
        return 289684;
    }
    if (profile == "Balanced") {
        return 375848;
    }
    if (profile == "Performance") {
        return 320941;
    }
    throw std::runtime_error("unknown profile " + profile);
}

Bytes MakeBsnesMercuryState(const Bytes& wram, const std::string& profile, std::size_t sramSize) {
    Bytes out;
    Append(out, "BST1");
    AppendLe32(out, 27);
    Append(out, "35a4e821caa6f7b3e263e484a7caa894baf3d851eeb7cd581fa0423a78f8ac27");
    const Bytes description = Pattern(512, 30);
    out.insert(out.end(), description.begin(), description.end());
    // Padded in a copy, since the length lookup below compares the plain name and would not match
    // one with trailing zeros.
    std::string paddedProfile = profile;
    paddedProfile.resize(16, '\0');
    Append(out, paddedProfile);
    const Bytes sram = Pattern(sramSize, 31);
    out.insert(out.end(), sram.begin(), sram.end());
    // The fields before the SRAM take 4 + 4 + 64 + 512 + 16 = 600 bytes, so with this block work
    // RAM starts at 10915 + sramSize.
    const Bytes system = Pattern(10315, 32);  // system, random, CPU, thread, PPU counter
    out.insert(out.end(), system.begin(), system.end());
    out.insert(out.end(), wram.begin(), wram.end());
    // The filler brings the state to its expected length. SRAM counts on both sides and cancels
    // out: with 128 KiB of work RAM, "Accuracy" gets 289684 - 10915 - 131072 = 147697 bytes
    // whatever sramSize is. The arithmetic is unsigned, so `wram` must fit in the space that
    // remains.
    const Bytes rest = Pattern(BsnesMercuryLengthWithoutSram(profile) + sramSize - out.size(), 33);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

namespace {

// A record is the key, a zero byte that ends it, a 32-bit length and the value.
void AppendMesenRecord(Bytes& out, const std::string& key, const Bytes& value) {
    Append(out, key);
    out.push_back(0);
    AppendLe32(out, static_cast<std::uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

Bytes ZlibCompress(const Bytes& data, int level) {
    // Starts as the worst-case size of the output buffer; compress2 replaces it with the size
    // produced, to which the buffer is then trimmed.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

// Where the console data starts in a state made by MakeMesenState.
std::size_t MesenConsoleDataAt(const Bytes& file) {
    // The screenshot's length is at 31, after the 3-byte magic and seven 32-bit fields, and the
    // screenshot starts at 35. The ROM name follows with its own length, and the console data
    // comes right after it.
    const std::size_t screenshot = Le32(file, 31);
    const std::size_t nameAt = 35 + screenshot;
    return nameAt + 4 + Le32(file, nameAt);
}

}  // namespace

Bytes MakeMesenState(const Bytes& wram, bool compressed, std::uint32_t formatVersion) {
    Bytes out;
    Append(out, "MSS");
    AppendLe32(out, 0x00020100);  // Mesen 2.1.0
    AppendLe32(out, formatVersion);
    AppendLe32(out, 0);  // SNES
    const Bytes frame = Pattern(256 * 239 * 2, 40);
    const Bytes screenshot = ZlibCompress(frame, 6);
    // This field gives the frame's unpacked size, 256 * 239 * 2 = 122368; the packed size goes
    // just before the screenshot itself.
    AppendLe32(out, static_cast<std::uint32_t>(frame.size()));
    AppendLe32(out, 256);
    AppendLe32(out, 239);
    AppendLe32(out, 100);
    AppendLe32(out, static_cast<std::uint32_t>(screenshot.size()));
    out.insert(out.end(), screenshot.begin(), screenshot.end());
    const std::string rom = "Valdrake (USA).sfc";
    AppendLe32(out, static_cast<std::uint32_t>(rom.size()));
    Append(out, rom);

    Bytes records;
    AppendMesenRecord(records, "cpu.a", Pattern(2, 41));
    AppendMesenRecord(records, "memoryManager.masterClock", Pattern(8, 42));
    AppendMesenRecord(records, "memoryManager.workRam", wram);
    AppendMesenRecord(records, "memoryManager.registerHandlerB.wramPosition", Pattern(4, 43));
    AppendMesenRecord(records, "ppu.vram", Pattern(0x10000, 44));
    AppendMesenRecord(records, "spc.ram", Pattern(0x10000, 45));
    // The flag decides what follows: after 1 come the unpacked length, the packed length and a
    // zlib stream; after 0 the records run straight to the end of the file. MesenConsoleData reads
    // both forms.
    out.push_back(compressed ? 1 : 0);
    if (compressed) {
        const Bytes stream = ZlibCompress(records, 1);
        AppendLe32(out, static_cast<std::uint32_t>(records.size()));
        AppendLe32(out, static_cast<std::uint32_t>(stream.size()));
        out.insert(out.end(), stream.begin(), stream.end());
    } else {
        out.insert(out.end(), records.begin(), records.end());
    }
    return out;
}

Bytes MesenConsoleData(const Bytes& file) {
    const std::size_t at = MesenConsoleDataAt(file);
    if (file.at(at) == 0) {
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at) + 1, file.end());
    }
    // From the flag, the unpacked length is at +1, the packed length at +5 and the stream at +9.
    // The buffer is sized from the stored length, and a stream that unpacks to any other size is
    // refused.
    Bytes out(Le32(file, at + 1));
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, file.data() + at + 9, Le32(file, at + 5)) != Z_OK ||
        size != out.size()) {
        throw std::runtime_error("bad Mesen console data");
    }
    return out;
}

namespace {

Bytes GzipMember(const Bytes& content, bool headerCrc) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Zeroed, so the extra field and comment are null and zlib leaves them out. zlib keeps a
    // pointer to this structure and the name, so both must outlive the deflate call that writes
    // the header.
    gz_header header{};
    std::string name = "valdrake.000";
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.os = 3;
    header.time = 1700000000;
    header.hcrc = headerCrc ? 1 : 0;
    deflateSetHeader(&stream, &header);
    // Asked for after deflateSetHeader, with some room to spare, because the single Z_FINISH call
    // below must fit all its output here to reach Z_STREAM_END.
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

}  // namespace

Bytes Gzip(const Bytes& content) {
    return GzipMember(content, false);
}

Bytes GzipWithHeaderCrc(const Bytes& content) {
    return GzipMember(content, true);
}

Bytes Gunzip(const Bytes& file) {
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    // Also the limit on the unpacked size: content over 64 MiB does not reach Z_STREAM_END and
    // ends in the exception below.
    Bytes out(64 * 1024 * 1024);
    stream.next_in = const_cast<Bytef*>(file.data());
    stream.avail_in = static_cast<uInt>(file.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // Input left over means a second member or trailing bytes, which is refused too. The check
    // waits until inflateEnd has released the stream, so throwing leaks nothing.
    if (status != Z_STREAM_END || stream.avail_in != 0) {
        throw std::runtime_error("not one whole gzip member");
    }
    return out;
}

Bytes Rzip(const Bytes& content, int version, std::uint32_t chunkSize, int level) {
    Bytes out;
    Append(out, "#RZIPv");
    // The version is a raw byte, 1 or 2, not a digit character. The header is 20 bytes: version at
    // 6, chunk size at 8, total length at 12, and the first chunk's length at 20.
    out.push_back(static_cast<std::uint8_t>(version));
    out.push_back('#');
    AppendLe32(out, chunkSize);
    AppendLe32(out, static_cast<std::uint32_t>(content.size()));
    AppendLe32(out, 0);
    // `chunkSize` is the step, so it must be above zero. Ten bytes in chunks of 4 give 4, 4 and 2;
    // empty content gives a header alone.
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        const std::size_t length = std::min<std::size_t>(chunkSize, content.size() - at);
        Bytes chunk;
        if (version == 1) {
            uLongf size = compressBound(static_cast<uLong>(length));
            chunk.resize(size);
            // Level 0 stands for the default, so zlib's own level 0, storing without compression,
            // cannot be requested.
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
    // Hops from one length prefix to the next without unpacking; the prefixes are left out of the
    // result.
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
        // Chunks do not store their unpacked size, so it is worked out: a full chunk, or what
        // remains of the total for the last one. `out` cannot outgrow the total, so the
        // subtraction does not wrap.
        Bytes chunk(std::min<std::size_t>(chunkSize, total - out.size()));
        if (version == 1) {
            uLongf size = static_cast<uLongf>(chunk.size());
            if (uncompress(chunk.data(), &size, file.data() + at, compressed) != Z_OK ||
                size != chunk.size()) {
                throw std::runtime_error("bad zlib chunk");
            }
        } else {
#ifdef VALDRAKE_HAVE_ZSTD
            // Zstandard reports errors as very large sizes, so this one comparison catches both a
            // failure and a wrong length.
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
    // Catches a file whose chunks stop before the length given in the header.
    if (out.size() != total) {
        throw std::runtime_error("RZIP size mismatch");
    }
    return out;
}

}  // namespace valdrake::test
