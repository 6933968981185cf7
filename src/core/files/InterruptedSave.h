#pragma once

// In-place saves stopped part way (killed, a power cut), and their repair. A ZSNES save
// keeps its version among the user's versions, marked as waiting for the file it writes,
// and leaves a note on the state itself until its bytes are flushed. The next operation on
// the file, under its lock, finds such a save by either and puts back what the state held
// before it where, and only where, the state holds some of the save's bytes and not all,
// and nothing else changed. Both ways of finding it ask one rule, JudgeInterruptedSave,
// which judges on bytes alone.

#include <cstddef>
#include <cstdint>
#include <span>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ExclusiveFile.h"
#include "VersionStore.h"

namespace valdrake {

enum class SaveProgress {
    Untouched,    // none of the save's bytes is in: nothing to undo
    Part,         // some of them and not all, nothing else changed: put `before` back
    Whole,        // all of them: the save finished its bytes
    OtherWriter,  // the state differs in another way: another program wrote it since
};

// `now` and `before` must be of one length (a state of another length was written since,
// which the caller tells apart first); `writes` lie within them.
SaveProgress JudgeInterruptedSave(std::span<const std::uint8_t> now,
                                  std::span<const std::uint8_t> before,
                                  std::span<const ByteWrite> writes);

// A 64-bit digest of a state's bytes, for telling whether anything but a save's own bytes
// changed since it began. The bytes may come in pieces of any length.
class ContentDigest {
  public:
    explicit ContentDigest(std::uint64_t size) : digest_(0x9E3779B97F4A7C15u ^ size) {}

    void add(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) {
            return;
        }
        if (carried_ > 0) {
            const std::size_t taken = std::min(bytes.size(), carry_.size() - carried_);
            std::memcpy(carry_.data() + carried_, bytes.data(), taken);
            carried_ += taken;
            bytes = bytes.subspan(taken);
            if (carried_ < carry_.size()) {
                return;
            }
            addWord(carry_.data());
            carried_ = 0;
        }
        for (; bytes.size() >= 8; bytes = bytes.subspan(8)) {
            addWord(bytes.data());
        }
        if (!bytes.empty()) {
            std::memcpy(carry_.data(), bytes.data(), bytes.size());
        }
        carried_ = bytes.size();
    }

    std::uint64_t value() const {
        std::uint64_t digest = digest_;
        for (std::size_t at = 0; at < carried_; ++at) {
            digest = (digest ^ carry_[at]) * 0x94D049BB133111EBu;
        }
        return digest ^ (digest >> 29);
    }

  private:
    void addWord(const std::uint8_t* bytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        digest_ = (digest_ ^ word) * 0xBF58476D1CE4E5B9u;
        digest_ ^= digest_ >> 31;
    }

    std::uint64_t digest_;
    std::array<std::uint8_t, 8> carry_{};
    std::size_t carried_ = 0;
};

// The note an in-place save leaves on the state itself until its bytes are flushed: the
// state's length and digest (ContentDigest) before the save, and each byte it writes with
// the value it replaces (`replaced`, one for each write). Anyone who may write the state
// (another user, whose versions are out of sight) can then undo what a stopped save left,
// without its version.
std::string NoteOf(std::uint64_t size, std::uint64_t digest, std::span<const ByteWrite> writes,
                   std::span<const std::uint8_t> replaced);

// What the file holds now, to its current length: another program may have cut it short
// since the lock was taken. A file larger than any state is refused before a byte of it is
// read.
std::vector<std::uint8_t> CurrentContent(ExclusiveFile& file);

// Repairs what an interrupted save left, if anything, under the lock of `file` (open for
// writing), found among the versions in `store` (none where the system names no place for
// them) or by the note on the file; returns what the user is told ("An interrupted save of
// NAME was undone."). Where the versions cannot be trusted, none is looked for, and the
// user is told why. It changes nothing among the versions but the repaired save's own.
std::vector<std::string> RepairUnderLock(ExclusiveFile& file, std::optional<VersionStore> store);

}  // namespace valdrake
