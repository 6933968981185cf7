#pragma once

// How far an in-place save got before it was stopped (killed, a power cut), judged from
// bytes alone: what the state held before the save, the bytes the save writes, and what
// the state holds now. Both ways of finding such a save (the version it kept, the note it
// left on the state) ask this one rule, so they never judge a state differently.

#include <cstddef>
#include <cstdint>
#include <span>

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

}  // namespace valdrake
