#pragma once

// The command-line tool's commands, apart from the parsing that chooses them (main.cpp):
// each does its work on the states or the running game, prints what it found on standard
// output, says on the error stream what went wrong (the window's message, then why) and
// returns the exit status.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "PlayerValues.h"
#include "RetroArchLive.h"
#include "StateFile.h"

namespace valdrake::cli {

inline constexpr const char* kProgramName = "valdrake-hacker-cli";

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsageError = 2 };

// "valdrake-hacker-cli: MESSAGE" on the error stream.
void ReportError(const std::string& message);

// `status`, or kFailure when what was printed did not reach standard output (which is
// then said).
int CheckOutput(int status);

// show: each file's values; a file that fails is said and the others still shown.
int Show(const std::vector<std::string>& files, bool asJson);
// history: the versions kept of `file`.
int History(const std::string& file, bool asJson);
// set, recharge and restore: a change to a state; when no copy can be kept, how to
// write anyway is said too.
int Set(const std::string& file, const PlayerValueEdits& edits, const WriteOptions& writing);
int Recharge(const std::string& file, Player player, const WriteOptions& writing);
// `number` nothing: the newest version.
int Restore(const std::string& file, std::optional<std::uint64_t> number,
            const WriteOptions& writing);
// live show, live set and live recharge: the same for the game running in RetroArch.
int LiveShow(const LiveEndpoint& endpoint, bool asJson);
int LiveSet(const LiveEndpoint& endpoint, const PlayerValueEdits& edits);
int LiveRecharge(const LiveEndpoint& endpoint, Player player);

}  // namespace valdrake::cli
