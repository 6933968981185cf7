/*
 * Unpacks the beginning of a stream that may be cut short, giving back what it got instead of
 * throwing LayerError.
 */
#include "ZlibStreams.h"

namespace valdrake {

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
    // The status is ignored: input that ends early or is damaged still leaves the bytes produced
    // before that point.
    inflate(&stream, Z_SYNC_FLUSH);
    output.resize(count - stream.avail_out);
    inflateEnd(&stream);
    return output;
}

}  // namespace valdrake
