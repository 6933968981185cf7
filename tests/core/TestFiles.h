#pragma once

// Real files in a private temporary folder for the core's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "StateError.h"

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

// Work RAM begins at 0xC13 in a ZSNES state, and the state goes on well past it; a
// state this long holds the header, the registers and all 128 KiB of work RAM.
inline constexpr std::size_t kZsnesStateLength = 0xC13 + 0x20000;

enum class ZsnesVersion { V143, V06 };

// A ZSNES state with the given header and length. Its bytes are a pattern that holds
// valid packed decimal at every player value, so that a byte written to the wrong
// place shows up when whole files are compared.
Bytes MakeZsnesState(ZsnesVersion version = ZsnesVersion::V143,
                     std::size_t length = kZsnesStateLength);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

// Holds an exclusive lock on a file the way another program using this tool would.
class ForeignLock {
  public:
    explicit ForeignLock(const std::string& path);
    ~ForeignLock();
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

  private:
    int fd_ = -1;
};

// Runs `action`, which must throw StateError of `kind`, and returns its message.
template <typename Action>
std::string FailureOf(Action action, StateErrorKind kind) {
    try {
        action();
    } catch (const StateError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
        return error.what();
    }
    ADD_FAILURE() << "no StateError was thrown";
    return {};
}

}  // namespace valdrake::test
