#pragma once

// Real files in a private temporary folder, for the tests of the core, the command-line
// tool and the windows.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valdrake::test {

using Bytes = std::vector<std::uint8_t>;

// A folder made fresh for one test and removed with everything in it afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(std::string_view name) const;

  private:
    std::filesystem::path root_;
};

// Where this test program's writes keep their versions (see TestFiles.cpp): the
// program's own folder, set as XDG_STATE_HOME (LOCALAPPDATA on Windows) before main.
std::string VersionsFolder();

// Work RAM begins at 0xC13 in a ZSNES state, and the state goes on well past it; a
// state this long holds the header, the registers and all 128 KiB of work RAM.
inline constexpr std::size_t kZsnesStateLength = 0xC13 + 0x20000;

enum class ZsnesVersion { V143, V06 };

// A ZSNES state with the given header and length. Its bytes are a pattern that holds
// valid packed decimal at every player value, so that a byte written to the wrong
// place shows up when whole files are compared.
Bytes MakeZsnesState(ZsnesVersion version = ZsnesVersion::V143,
                     std::size_t length = kZsnesStateLength);

// Sets single bytes: {{offset, value}, ...}.
void Poke(Bytes& bytes, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes);

// A ZSNES state holding Player 1 score 1234, lives 3, Player 2 score 500, lives 2.
Bytes MakeExampleState();

void WriteFile(const std::string& path, const Bytes& bytes);

// Names in `folder` of the new files a save leaves beside a state while it works
// (".valdrake-..."), or that earlier versions left ("NAME.valdrake-...").
std::vector<std::string> TemporaryFilesIn(const std::string& folder);
Bytes ReadFile(const std::string& path);

// Holds a file the way another program would: on Windows open with no sharing, on
// POSIX systems under an exclusive flock.
class ForeignLock {
  public:
    explicit ForeignLock(const std::string& path);
    ~ForeignLock();
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace valdrake::test
