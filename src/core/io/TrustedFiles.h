#pragma once

// Whether a folder or file the program keeps its own data in (the versions of each
// state) could be steered by another user, and files read only where it could not. The
// platforms' halves are TrustedFilesPosix.cpp and TrustedFilesWindows.cpp.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

namespace valdrake {

// A place that another user could steer: what() says which and why, in the words of a
// reason ("the folder F belongs to another user").
class UntrustedPlace : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Why `folder` cannot be trusted to hold what only this user may change: a link ("the
// folder F is a link"), not a folder ("F is not a folder"), another user's ("the folder F
// belongs to another user"), or one other users may write in ("other users may write in
// the folder F"); nothing when it can be trusted or is not there. A folder of the user's
// own that only its group may write in (as earlier releases made them under umask 002)
// is closed to the group instead. With `alsoItsPlace`, a folder that other users may
// rename away and replace (its parent written to by all, without the sticky bit) is
// refused too ("other users may replace the folder F"). Nothing on Windows, where the
// folder lies in the user's own %LOCALAPPDATA%.
std::optional<std::string> WhyUntrusted(const std::filesystem::path& folder,
                                        bool alsoItsPlace = false);

// A file of the user's own, open to read: never through a link, never waiting for a
// writer (a FIFO), and only a regular file that no other user may write. `what` names it
// in the reasons ("the version F"). Throws UntrustedPlace otherwise ("the version F is a
// link", "... is not a regular file", "... belongs to another user", "other users may
// write the version F"); isOpen() is false when there is no such file, or when it is
// there and cannot be opened (another program holds it without sharing, no permission):
// then failure() says why.
class OwnFile {
  public:
    OwnFile(const std::filesystem::path& path, const std::string& what);
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    bool isOpen() const;
    // Why a file that is there could not be opened; nothing where it was opened or is
    // not there.
    const std::error_code& failure() const { return failure_; }
    // Its length when it was opened.
    std::uint64_t size() const { return size_; }
    // Up to buffer.size() bytes at `offset`; fewer only at its end or on a failure.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
    std::error_code failure_;
};

}  // namespace valdrake
