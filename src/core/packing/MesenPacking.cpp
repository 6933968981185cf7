/*
 * Splits a Mesen state into the bytes before its console data and the console data itself, and
 * joins the two again. UnpackMesen walks the file front to back through one Reader, so fields must
 * be read in file order, and the reader's position decides where the kept header ends. That header
 * and the compression flag travel in Unpacked to PackMesen, which writes the header back unchanged
 * and makes only the flag, sizes and data anew.
 */
#include "MesenPacking.h"

#include <zlib.h>

#include <string>

#include "ByteOrder.h"
#include "LayerError.h"

namespace valdrake {

namespace {

constexpr std::uint32_t kFormatVersion = 4;
constexpr std::uint32_t kConsoleSnes = 0;
// Mesen refuses compressed screenshots over 2 MiB and console data over 10 MiB. An SNES
// frame is at most 512 x 478 pixels of two bytes; a larger one is refused before any
// memory is set aside for it.
constexpr std::uint32_t kMaxScreenshot = 2 * 1024 * 1024;
constexpr std::uint32_t kMaxFrame = 4 * 1024 * 1024;
constexpr std::uint32_t kMaxConsoleData = 10 * 1024 * 1024;
// Mesen compresses its console data at this zlib level.
constexpr int kCompressionLevel = 1;

// A reader over the header that refuses to go past the end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::span<const std::uint8_t> take(std::uint64_t count, const char* what) {
        // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + count could.
        // With 10 bytes and at_ at 8, a take of 4 finds 2 left and throws before at_ moves.
        if (bytes_.size() - at_ < count) {
            throw LayerError(std::string("the Mesen state is cut short in its ") + what);
        }
        const auto taken = bytes_.subspan(at_, static_cast<std::size_t>(count));
        at_ += static_cast<std::size_t>(count);
        return taken;
    }
    std::uint32_t u32(const char* what) { return ReadLe32(take(4, what), 0); }
    std::size_t at() const { return at_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Inflates one whole zlib stream that must fill `expected` bytes and nothing more.
Bytes InflateExactly(std::span<const std::uint8_t> stream, std::uint32_t expected,
                     const char* what) {
    Bytes output(expected);
    uLongf produced = expected;
    uLong consumed = static_cast<uLong>(stream.size());
    const int status = uncompress2(output.data(), &produced, stream.data(), &consumed);
    // zlib can report success for a stream that unpacks to less than `expected` or ends before its
    // input does, so both lengths, which uncompress2 updates, are compared too.
    if (status != Z_OK || produced != expected || consumed != stream.size()) {
        throw LayerError(std::string("the Mesen state's ") + what + " is damaged");
    }
    return output;
}

}  // namespace

Unpacked UnpackMesen(std::span<const std::uint8_t> file) {
    Reader reader(file);
    if (!StartsWith(reader.take(3, "header"), kMesenMagic)) {
        throw LayerError("the Mesen header is damaged");
    }
    reader.u32("header");  // the emulator's version: Mesen itself refuses newer ones
    const std::uint32_t formatVersion = reader.u32("header");
    if (formatVersion != kFormatVersion) {
        throw LayerError("the Mesen state is of format version " + std::to_string(formatVersion) +
                         "; this program reads version 4 only");
    }
    if (reader.u32("header") != kConsoleSnes) {
        throw LayerError("the Mesen state is of another console than the SNES");
    }
    const std::uint32_t frameSize = reader.u32("screenshot");
    reader.take(12, "screenshot");  // width, height, scale
    const std::uint32_t screenshotSize = reader.u32("screenshot");
    // Checked before the frame buffer is allocated, since frameSize comes straight from the file.
    if (screenshotSize > kMaxScreenshot || frameSize > kMaxFrame) {
        throw LayerError("the Mesen state's screenshot is too large");
    }
    // The unpacked frame is dropped: this only proves the screenshot whole, and its compressed
    // bytes stay in the kept header.
    InflateExactly(reader.take(screenshotSize, "screenshot"), frameSize, "screenshot");
    reader.take(reader.u32("ROM name"), "ROM name");

    Unpacked result;
    result.packing = &packings::kMesen;
    // Copied before the compression flag is read, so the header ends with the ROM name; PackMesen
    // appends the flag itself and would otherwise write it twice.
    result.mesenHeader.assign(file.begin(),
                              file.begin() + static_cast<std::ptrdiff_t>(reader.at()));
    const std::uint8_t compressed = reader.take(1, "console data")[0];
    if (compressed > 1) {
        throw LayerError("the Mesen state's console data is damaged");
    }
    result.mesenCompressed = compressed == 1;
    if (!result.mesenCompressed) {
        // Raw console data has no size field, so it runs to the end of the file.
        const auto rest = file.subspan(reader.at());
        result.content.assign(rest.begin(), rest.end());
        return result;
    }
    const std::uint32_t rawSize = reader.u32("console data");
    const std::uint32_t compressedSize = reader.u32("console data");
    // The limit itself is refused: 10485759 bytes is the largest size accepted.
    if (rawSize >= kMaxConsoleData || compressedSize >= kMaxConsoleData) {
        throw LayerError("the Mesen state's console data is too large");
    }
    const auto stream = reader.take(compressedSize, "console data");
    if (reader.at() != file.size()) {
        throw LayerError("the Mesen state goes on after its console data");
    }
    result.content = InflateExactly(stream, rawSize, "console data");
    return result;
}

Bytes PackMesen(const Unpacked& like, std::span<const std::uint8_t> records) {
    Bytes file = like.mesenHeader;
    file.push_back(like.mesenCompressed ? 1 : 0);
    if (!like.mesenCompressed) {
        file.insert(file.end(), records.begin(), records.end());
        return file;
    }
    // In, the room for the worst case; out, the length really written. Only that much of `stream`
    // is valid, so the insert below stops at it.
    uLongf size = compressBound(static_cast<uLong>(records.size()));
    Bytes stream(size);
    if (compress2(stream.data(), &size, records.data(), static_cast<uLong>(records.size()),
                  kCompressionLevel) != Z_OK) {
        throw LayerError("the state cannot be compressed");
    }
    // Raw size first, then compressed size, the order in which UnpackMesen reads them.
    AppendLe32(file, static_cast<std::uint32_t>(records.size()));
    AppendLe32(file, static_cast<std::uint32_t>(size));
    file.insert(file.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
    return file;
}

}  // namespace valdrake
