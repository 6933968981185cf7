/*
 * Gives tests real folders and files on disk, ZSNES states to put in them, and a lock that
 * imitates another program. Before main runs, a static object creates a temporary folder and
 * points the environment's state directory at it, so code that looks there later finds the private
 * one. Failures to set up a fixture throw std::runtime_error or a filesystem exception, while
 * clean-up errors are ignored.
 */
#include "TestFiles.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace valdrake::test {

TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("valdrake-test-" + std::to_string(random()));
        // False means the folder already exists, so another number is tried. Only a folder created
        // here is ever adopted, which matters because the destructor deletes everything in it.
        if (std::filesystem::create_directory(candidate)) {
            root_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal, such as a file still held open on Windows,
    // from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::path(std::string_view name) const {
    return (root_ / name).string();
}

namespace {

// Every test program keeps the versions its writes make in a folder of its own, removed
// when it ends: never among the user's, and never shared with another test program
// running at the same time. The programs it starts inherit it.
struct PrivateVersionsFolder {
    // As a member, the folder exists before the constructor body puts its path in the environment.
    TempDir home;
    PrivateVersionsFolder() {
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", home.path("local").c_str());
#else
        ::setenv("XDG_STATE_HOME", home.path("state").c_str(), 1);
#endif
    }
};

// A local static is built on first call, so VersionsFolder works even from another file's static
// initialiser. The folder is removed at normal program exit.
const PrivateVersionsFolder& Versions() {
    static const PrivateVersionsFolder folder;
    return folder;
}

// Set before main, before any test writes.
[[maybe_unused]] const PrivateVersionsFolder& kVersionsAtStart = Versions();

}  // namespace

std::string VersionsFolder() {
#ifdef _WIN32
    return Versions().home.path("local\\Valdrake Hacker");
#else
    return Versions().home.path("state/valdrake-hacker");
#endif
}

Bytes MakeZsnesState(ZsnesVersion version, std::size_t length) {
    Bytes bytes(length);
    // Byte 45 gets 45 / 7 = 6 and 45 % 10 = 5, making 0x65.
    for (std::size_t i = 0; i < length; ++i) {
        // Digits 0..9 in both nibbles: always valid packed decimal, and varying.
        bytes[i] = static_cast<std::uint8_t>(((i / 7) % 10) << 4 | (i % 10));
    }
    const std::string_view header = version == ZsnesVersion::V143
                                        ? std::string_view("ZSNES Save State File V143\x1A\x8F")
                                        : std::string_view("ZSNES Save State File V0.6\x1A\x3C");
    // The header overwrites the start of the pattern; a state shorter than its 28 bytes gets only
    // the part that fits.
    for (std::size_t i = 0; i < header.size() && i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(header[i]);
    }
    return bytes;
}

// An offset past the end throws, leaving earlier changes in place; if an offset repeats, the last
// value wins.
void Poke(Bytes& bytes, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    for (const auto& [offset, value] : changes) {
        bytes.at(offset) = value;
    }
}

Bytes MakeExampleState() {
    Bytes bytes = MakeZsnesState();
    // These are MakeWram's addresses moved by the 0xC13 bytes before work RAM: 0x1A9C + 0xC13 =
    // 9903.
    Poke(bytes,
         {{9903, 0x34}, {9904, 0x12}, {9907, 0x03}, {9967, 0x00}, {9968, 0x05}, {9971, 0x02}});
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to an unopened stream sets its error state.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".valdrake-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Stream buffer iterators skip no whitespace, so the bytes arrive unchanged; an empty file
    // gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32

// Another program holding the file open with no sharing, as the emulator may.
ForeignLock::ForeignLock(const std::string& path) {
    const std::wstring wide =
        std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
    // The zero share mode makes other opens fail while the handle lives. OPEN_EXISTING means the
    // file must be there already.
    handle_ = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path);
    }
}

ForeignLock::~ForeignLock() {
    CloseHandle(handle_);
}

#else

ForeignLock::ForeignLock(const std::string& path) {
    // Close-on-exec keeps programs the test starts from inheriting the descriptor, which would
    // hold the lock beyond this object's life.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // With LOCK_NB a lock held elsewhere fails at once instead of hanging the test.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("cannot lock " + path);
    }
}

ForeignLock::~ForeignLock() {
    ::close(fd_);
}

#endif

}  // namespace valdrake::test
