#pragma once

// The zlib streams the wrappers are made of (gzip's raw deflate, RZIP's zlib chunks):
// one inflate or deflate context, reset between the streams of one file rather than set
// up anew for each, and the CRC-32 a gzip member ends with. Throws LayerError.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Compression.h"
#include "LayerError.h"
#include "StateSizeLimit.h"

namespace valdrake {

// Deflate never expands more than about 1032 to 1; no stream can unpack to more than
// this, whatever a header claims, so buffers are sized by what the input can hold.
inline std::size_t MostOutputOf(std::size_t inputSize) {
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

    // Inflates one whole stream from the start of `input` onto the end of `output`; it
    // must unpack to at most `limit` bytes: unpacking stops there. Returns how many
    // input bytes the stream took.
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

inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Inflates as much of `input` as there is, up to `count` bytes of output; nothing where
// zlib cannot be started.
Bytes InflateStart(std::span<const std::uint8_t> input, int windowBits, std::size_t count);

}  // namespace valdrake
