#pragma once

// A whole state held in memory (a page in a browser has no file to open): read and
// edited exactly as the file operations of StateFile.h read and write a state file, with
// the same checks and the same failures, and the same bytes as a result. `fileName`
// names the state in messages, as the file's path does there. Nothing here opens a file,
// keeps a version or repairs an interrupted save: the caller has the bytes and keeps them.

#include <cstdint>
#include <span>
#include <string>

#include "PlayerValues.h"
#include "SaveStateFormat.h"

namespace valdrake {

struct StateValues {
    const SaveStateFormat* format = nullptr;
    PlayerValues values;
};

// The format and the four values, failing as ReadState does for that file.
StateValues ReadStateOf(std::span<const std::uint8_t> state, const std::string& fileName);

// The state with `edits` stored, as WritePlayerValues stores them in the file: the values
// range-checked before the state is looked at, Player 2's lives to their write position.
// With no edit at all the bytes come back as they were, unlooked at.
EditedState EditPlayerValues(std::span<const std::uint8_t> state, const std::string& fileName,
                             const PlayerValueEdits& edits);

// The state with the player's health full, as RechargeHealth makes it.
EditedState EditHealth(std::span<const std::uint8_t> state, const std::string& fileName,
                       Player player);

}  // namespace valdrake
