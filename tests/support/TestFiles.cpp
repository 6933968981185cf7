#include "TestFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace valdrake::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "valdrake-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    root_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::path(std::string_view name) const {
    return (root_ / name).string();
}

Bytes MakeZsnesState(ZsnesVersion version, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Digits 0..9 in both nibbles: always valid packed decimal, and varying.
        bytes[i] = static_cast<std::uint8_t>(((i / 7) % 10) << 4 | (i % 10));
    }
    const std::string_view header = version == ZsnesVersion::V143
                                        ? std::string_view("ZSNES Save State File V143\x1A\x8F")
                                        : std::string_view("ZSNES Save State File V0.6\x1A\x3C");
    for (std::size_t i = 0; i < header.size() && i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(header[i]);
    }
    return bytes;
}

void Poke(Bytes& bytes, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    for (const auto& [offset, value] : changes) {
        bytes.at(offset) = value;
    }
}

Bytes MakeExampleState() {
    Bytes bytes = MakeZsnesState();
    Poke(bytes,
         {{9903, 0x34}, {9904, 0x12}, {9907, 0x03}, {9967, 0x00}, {9968, 0x05}, {9971, 0x02}});
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ForeignLock::ForeignLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("cannot lock " + path);
    }
}

ForeignLock::~ForeignLock() {
    ::close(fd_);
}

}  // namespace valdrake::test
