#pragma once

// What the page in a browser asks of the core: a state's bytes in, its form and values,
// or the edited bytes, out. Each call reads or edits the whole state in memory exactly as
// the file operations of the windows and the command-line tool read and write a file
// (StateInMemory.h), and says a failure in the words of the windows' message boxes
// (FailureText.h). Nothing here opens a file, takes a lock or keeps a version: the page
// keeps the bytes, and the versions, itself. `fileName` names the state in messages.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "PlayerValues.h"

namespace valdrake::web {

struct Recognition {
    std::string failure;   // empty when the state was read
    std::string format;    // the format's short name, "zsnes", "retroarch-rzip", ...
    std::string emulator;  // "ZSNES", "RetroArch (RZIP)", ...
    PlayerValues values;
};

struct Change {
    std::string failure;  // empty when the edit was made
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;  // as the windows show them
};

Recognition Recognise(std::span<const std::uint8_t> state, const std::string& fileName);

// The edited values written, as a Save of the window writes the fields the user edited;
// the others stay as the state holds them.
Change Set(std::span<const std::uint8_t> state, const std::string& fileName,
           const PlayerValueEdits& edits);

// `player` 1 or 2.
Change Recharge(std::span<const std::uint8_t> state, const std::string& fileName, int player);

// The failure of a state `size` bytes long that is refused before it is read (larger than
// any state), so that such a file need not be taken into memory; empty for any other size.
std::string SizeFailure(std::uint64_t size, const std::string& fileName);

// The failure of a write the browser refused, in the words the windows give a write the
// system refused: `refusal` is the browser's name for it ("NotAllowedError" when the user
// did not allow the file to be written, "QuotaExceededError" when the disk is full),
// `browserText` its own words, which stand as the reason where the windows have none.
std::string WriteFailure(const std::string& fileName, const std::string& refusal,
                         const std::string& browserText);

}  // namespace valdrake::web
