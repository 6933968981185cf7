#pragma once

// The player values in a save-state file: the routines the window and the command-line
// tool call. Each one is a single operation on a single open of the file: the format is
// recognised, and every byte read or written, through that one open, under the
// exclusive lock taken when it was opened. The values are coded as PlayerValues.h says.
//
// Every write first keeps the state's content as a version (VersionStore.h), from the same
// open, written whole and flushed before the state's first byte changes; a write that
// cannot keep its copy writes nothing (StateError VersionNotKept, "No copy of NAME could
// be kept", with the reason), unless told not to keep one. Every operation first finds
// a save of the state that was stopped part way (killed, a power cut) and, under the
// lock, puts the bytes it left back as they were ("An interrupted save of NAME was
// undone.", among the warnings or notices). Such a save is found by the file's identity
// among the user's versions, whichever path names the file; a write also reads the note
// an in-place save leaves on the file itself, for a save of another user's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExclusiveFile.h"
#include "PlayerValues.h"
#include "VersionStore.h"

namespace valdrake {

// Reads all four values, or throws without a result: a byte that is not packed decimal
// fails with "'<digits>' is not a valid integer value" for the first such value, in the
// order Player 1 score, Player 1 lives, Player 2 score, Player 2 lives, with the reason
// "<value> of <file>" ("Player 1 score of odd.mc0").
PlayerValues ReadPlayerValues(const std::string& fileName);

// The same, with the short name of the file's format ("zsnes", "snes9x-gzip", ...) and
// the file's length, time and identity as the lock of that read saw them.
struct StateReading {
    PlayerValues values;
    std::string_view format;
    FileStamp stamp;
    std::vector<std::string> notices;  // what the user should be told: a repaired save
};

// How a write treats versions.
struct WriteOptions {
    bool keepVersion = true;  // false: write without keeping a copy first
    // When given, receives the number of the version that holds the content from before
    // the write (0 when none was kept).
    std::uint64_t* keptVersion = nullptr;
};
StateReading ReadState(const std::string& fileName);

// Which files saves stopped part way were writing, as one look at the versions folder
// finds them. A run over many states (`show` of many files) takes it once and then looks
// no further for a state whose file is not among them; a save stopped after the look is
// found by the next operation on its state.
class InterruptedSavesLook {
  public:
    InterruptedSavesLook();
    bool mayInclude(std::uint64_t identity) const;

  private:
    std::vector<std::uint64_t> files_;
};

// ReadState within a run that took `look`.
StateReading ReadState(const std::string& fileName, const InterruptedSavesLook& look);

// Writes the given values, in the order above; Player 2's lives go to their write
// position, not to the one they are read from. Every value is range-checked (scores
// 0..9999, lives 0..99) before the file is looked at; on any failure the file is left
// as it was. The file must be writable by us: it is opened for reading and writing
// before anything else. Returns what the user should be told although the write
// succeeded (a replay recording in the state that no longer matches it).
[[nodiscard]] std::vector<std::string> WritePlayerValues(const std::string& fileName,
                                                         const PlayerValueEdits& edits,
                                                         const WriteOptions& options = {});

// Sets the player's health byte to full (255). Returns warnings as above.
[[nodiscard]] std::vector<std::string> RechargeHealth(const std::string& fileName, Player player,
                                                      const WriteOptions& options = {});

// A Save of all four values that keeps what another program (the emulator) wrote since
// they were shown: each value given in `edits` is written as given, every other one as
// the file holds it now, all in one open under its lock. Player 2's lives go to their
// write position as above; left out, they are copied there from their read position.
// The edits are range-checked before the file is looked at; a value left out that is
// not packed decimal fails the Save as ReadPlayerValues would, before anything is
// written. Returns warnings as above.
[[nodiscard]] std::vector<std::string> WritePlayerValuesKeepingUnedited(
    const std::string& fileName, const PlayerValueEdits& edits, const WriteOptions& options = {});

// The versions kept of a state, newest first. Where they lie in a place another user
// could steer (VersionStore.h), this and RestoreVersion throw StateError(NoSuchVersion)
// "The versions of NAME cannot be trusted", with the reason, and a write refuses as
// VersionNotKept with it.
std::vector<KeptVersion> StateHistory(const std::string& fileName);

struct RestoreResult {
    std::uint64_t restored = 0;          // the version put back
    std::uint64_t kept = 0;              // the version holding what the state held before; 0: none
    std::optional<PlayerValues> values;  // the restored state's, where they can be read
    std::vector<std::string> warnings;
};

// Puts version `number` (by default the newest) back in place of the state: one locked
// open, the current content kept as a version first (as any write), the version's bytes
// written beside the state, flushed and renamed over it, keeping its mode, owner and
// group. A version whose bytes no longer recognise as a state of the same emulator as it
// was kept from, or as the state now is, is refused and nothing written.
RestoreResult RestoreVersion(const std::string& fileName,
                             std::optional<std::uint64_t> number = std::nullopt,
                             const WriteOptions& options = {});

}  // namespace valdrake
