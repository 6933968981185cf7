#pragma once

// The running game itself, through RetroArch's network commands: with "network commands"
// enabled in its settings, RetroArch answers plain-text UDP datagrams (port 55355) and
// reads or writes the running core's memory between two frames. Work RAM is bank $7E
// of the SNES bus, so the game's values sit at the same addresses as in a save state.
//
// Every command this client sends is strictly formed: RetroArch cuts values above FF to
// their low byte, and a trailing space or carriage return, or a token that is not hex,
// makes it write zeros up to the end of the memory region. So bytes always go as two
// hex digits separated by single spaces, with nothing after the last one, and the
// unchecked READ_CORE_RAM/WRITE_CORE_RAM commands are never used.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PlayerValues.h"

namespace valdrake {

class UdpSocket;

struct LiveEndpoint {
    // Only the machine itself unless the user names another host: RetroArch listens on
    // every interface without authentication once network commands are on.
    std::string host = "127.0.0.1";
    int port = 55355;

    std::string describe() const;  // "127.0.0.1:55355"
};

// What GET_STATUS says is running.
struct LiveStatus {
    bool paused = false;
    std::string system;   // "super_nes"
    std::string content;  // the game's name as RetroArch knows it
    std::string crc32;    // of the content, lower-case hex
};

class RetroArchClient {
  public:
    // Failures throw StateError(CannotOpen) when RetroArch cannot be reached or runs
    // nothing to edit, StateError(ReadFailed/WriteFailed) when a command is refused.
    explicit RetroArchClient(LiveEndpoint endpoint = {},
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(400),
                             int attempts = 3);
    ~RetroArchClient();
    RetroArchClient(const RetroArchClient&) = delete;
    RetroArchClient& operator=(const RetroArchClient&) = delete;

    const LiveEndpoint& endpoint() const { return endpoint_; }

    // The running content; throws when RetroArch does not answer or runs no game.
    LiveStatus status();

    // `length` bytes of the SNES bus from `address` (24-bit, e.g. 0x7E1A9C).
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length);

    // Writes every run of bytes in one datagram, so the game sees them all between the
    // same two frames.
    struct Run {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };
    void write(std::span<const Run> runs);

    // The exact text of the commands for `runs`, as sent (for the tests' eyes).
    static std::string WriteCommands(std::span<const Run> runs);

  private:
    // Sends `datagram` and collects one reply for each of `expectedPrefixes`, in any
    // order; replies that match none (late answers to an earlier try) are dropped.
    // Tries `attempts_` times; throws when a reply is still missing.
    std::vector<std::string> exchange(const std::string& datagram,
                                      const std::vector<std::string>& expectedPrefixes);

    LiveEndpoint endpoint_;
    std::chrono::milliseconds timeout_;
    int attempts_;
    std::unique_ptr<UdpSocket> socket_;
};

// The player values of the running game, as ReadPlayerValues reads them from a state:
// the same addresses and the same packed-decimal check (a byte that is not packed
// decimal fails the read, so another game is refused).
struct LiveReading {
    PlayerValues values;
    LiveStatus status;
};
LiveReading ReadLivePlayerValues(RetroArchClient& client);

// Writes the given values into the running game in one datagram, then reads them back
// and compares. Player 2's lives go to their write address, as in a state.
void WriteLivePlayerValues(RetroArchClient& client, const PlayerValueEdits& edits);

// Sets the player's health in the running game to full.
void RechargeLiveHealth(RetroArchClient& client, Player player);

}  // namespace valdrake
