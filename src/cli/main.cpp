// valdrake-hacker-cli: the player values of Valdrake save states from the command line,
// for scripts and for machines without a desktop. Same core, same message texts as the
// window. Here the wiring: the options, their parsing and which command runs; the
// commands themselves are in Commands.cpp.

#include <CLI/CLI.hpp>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Conversions.h"
#include "RetroArchLive.h"
#include "SaveStateFormat.h"
#include "StateFile.h"
#include "Version.h"
#include "VersionStore.h"

#ifdef _WIN32
#define VALDRAKE_VERSIONS_PLACE "%LOCALAPPDATA%\\Valdrake Hacker"
#else
#define VALDRAKE_VERSIONS_PLACE "$XDG_STATE_HOME/valdrake-hacker (~/.local/state/...)"
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include "Utf16.h"
#endif

namespace {

using namespace valdrake::cli;

// A value given on the command line: a plain decimal integer, optionally signed, as the
// core reads one (DecimalIn), and within the option's range.
// "0100" is one hundred; "0x10", "1e3", " 5" and the like are refused rather than
// read in some other base or cut short.
struct DecimalOption {
    std::string text;
    CLI::Option* option = nullptr;

    std::optional<int> parse(int minimum, int maximum) const {
        if (option == nullptr || option->count() == 0) {
            return std::nullopt;
        }
        const std::string name = option->get_name();
        const std::optional<std::int64_t> value = valdrake::DecimalIn(text);
        if (!value) {
            throw CLI::ValidationError(name, "'" + text + "' is not a decimal number");
        }
        if (*value < minimum || *value > maximum) {
            throw CLI::ValidationError(name, "'" + text + "' is out of range (" +
                                                 std::to_string(minimum) + " to " +
                                                 std::to_string(maximum) + ")");
        }
        return static_cast<int>(*value);
    }
};

// The four values a set takes, each optional, at least one given.
struct ValueOptions {
    DecimalOption p1Score, p1Lives, p2Score, p2Lives;

    explicit ValueOptions(CLI::App* command) {
        p1Score.option = command->add_option("--p1-score", p1Score.text, "Player 1 score, 0-9999.");
        p1Lives.option = command->add_option("--p1-lives", p1Lives.text, "Player 1 lives, 0-99.");
        p2Score.option = command->add_option("--p2-score", p2Score.text, "Player 2 score, 0-9999.");
        p2Lives.option = command->add_option("--p2-lives", p2Lives.text, "Player 2 lives, 0-99.");
    }

    valdrake::PlayerValueEdits edits() const {
        valdrake::PlayerValueEdits edits;
        edits.player1Score = p1Score.parse(0, valdrake::kMaxScore);
        edits.player1Lives = p1Lives.parse(0, valdrake::kMaxLives);
        edits.player2Score = p2Score.parse(0, valdrake::kMaxScore);
        edits.player2Lives = p2Lives.parse(0, valdrake::kMaxLives);
        if (edits.empty()) {
            throw CLI::ValidationError(
                "set", "give at least one of --p1-score, --p1-lives, --p2-score, --p2-lives");
        }
        return edits;
    }
};

#ifdef _WIN32
// Windows passes main() its arguments in the ANSI code page, which loses file names
// outside it. The wide command line holds them whole; the core takes paths as UTF-8.
std::vector<std::string> Utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        arguments.push_back(valdrake::Utf16ToUtf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}
#endif

// How many versions are kept, from the core's own limits.
std::string VersionLimits() {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    static_assert(valdrake::kVersionsTotalBytes % kMiB == 0, "the help states the cap in MiB");
    return "the newest " + std::to_string(valdrake::kVersionsPerState) + " of each state, " +
           std::to_string(valdrake::kVersionsTotalBytes / kMiB) + " MiB in all";
}

// What the help says after the options. The emulators come from the list of formats, so
// that the help (and the manual page made from it) names every one that is read.
std::string Footer() {
    return "Commands:\n"
           "  show [--json] FILE...\n"
           "        Print each file's player values.\n"
           "  set FILE [--p1-score N] [--p1-lives N] [--p2-score N] [--p2-lives N]\n"
           "        Write the given values into a save state.\n"
           "  recharge FILE 1|2\n"
           "        Refill a player's health to full.\n"
           "  history [--json] FILE\n"
           "        List the versions kept of a state, newest first.\n"
           "  restore FILE [--version N]\n"
           "        Put a kept version (by default the newest) back in place of the state.\n"
           "  live [--host ADDRESS] [--port N] show|set|recharge ...\n"
           "        The same for the game running in RetroArch, through its network\n"
           "        commands (127.0.0.1:55355 unless told otherwise).\n"
           "\n" +
           valdrake::SupportedEmulatorsLine() +
           "\nStates are recognised by their content, not their name.\n"
           "Numbers are decimal: scores 0-9999, lives 0-99.\n"
           "\n"
           "Before set, recharge or restore change a state, its content is kept as a\n"
           "version (" +
           VersionLimits() +
           ") in " VALDRAKE_VERSIONS_PLACE
           ";\n"
           "when no copy can be kept, nothing is written unless --no-backup is given.\n"
           "\n"
           "Exit status: 0 on success; 1 when a file or RetroArch could not be read or\n"
           "written, or the output could not be written; 2 on a usage error.";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> utf8 = Utf8Arguments();
    std::vector<char*> utf8Pointers;
    for (std::string& argument : utf8) {
        utf8Pointers.push_back(argument.data());
    }
    if (!utf8Pointers.empty()) {
        argc = static_cast<int>(utf8Pointers.size());
        argv = utf8Pointers.data();
    }
#endif
    // Nothing here mixes C and C++ output; unsynchronised streams write in larger pieces.
    std::ios::sync_with_stdio(false);
#ifdef __GLIBC__
    // A state is unpacked into buffers of a megabyte or more; keep them on the heap
    // rather than mapping and unmapping fresh pages for each one.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    CLI::App app{"Shows and edits the player values in Valdrake save states.", kProgramName};
    app.set_version_flag("--version", valdrake::kVersion);
    app.footer(Footer());
    app.require_subcommand(1);

    std::vector<std::string> showFiles;
    bool showJson = false;
    CLI::App* show = app.add_subcommand("show", "Print each file's player values.");
    show->add_flag("--json", showJson, "Print one JSON array, one object per file.");
    show->add_option("FILE", showFiles, "Save-state files.")->required();

    std::string setFile;
    CLI::App* set = app.add_subcommand("set", "Write the given values into a save state.");
    set->add_option("FILE", setFile, "Save-state file.")->required();
    ValueOptions setValues(set);
    bool noBackup = false;
    constexpr const char* kNoBackupHelp = "Write without keeping a copy of the state first.";
    set->add_flag("--no-backup", noBackup, kNoBackupHelp);

    std::string rechargeFile;
    DecimalOption rechargePlayer;
    CLI::App* recharge = app.add_subcommand("recharge", "Refill a player's health to full.");
    recharge->add_option("FILE", rechargeFile, "Save-state file.")->required();
    rechargePlayer.option =
        recharge->add_option("PLAYER", rechargePlayer.text, "1 or 2.")->required();
    recharge->add_flag("--no-backup", noBackup, kNoBackupHelp);

    std::string historyFile;
    bool historyJson = false;
    CLI::App* history =
        app.add_subcommand("history", "List the versions kept of a state, newest first.");
    history->add_flag("--json", historyJson, "Print one JSON array, one object per version.");
    history->add_option("FILE", historyFile, "Save-state file.")->required();

    std::string restoreFile;
    DecimalOption restoreNumber;
    CLI::App* restore =
        app.add_subcommand("restore", "Put a kept version back in place of the state.");
    restore->add_option("FILE", restoreFile, "Save-state file.")->required();
    restoreNumber.option = restore->add_option(
        "--version", restoreNumber.text, "The version's number (see history); default the newest.");
    restore->add_flag("--no-backup", noBackup, kNoBackupHelp);

    // The running game, through RetroArch's network commands.
    valdrake::LiveEndpoint endpoint;
    DecimalOption port;
    CLI::App* live = app.add_subcommand(
        "live", "The running game in RetroArch (network commands enabled in its settings).");
    live->require_subcommand(1);
    live->fallthrough();
    live->add_option("--host", endpoint.host, "RetroArch's host (default 127.0.0.1).");
    port.option = live->add_option("--port", port.text, "RetroArch's port (default 55355).");
    bool liveJson = false;
    CLI::App* liveShow = live->add_subcommand("show", "Print the running game's player values.");
    liveShow->add_flag("--json", liveJson, "Print one JSON array with one object.");
    CLI::App* liveSet = live->add_subcommand("set", "Write the given values into the game.");
    ValueOptions liveValues(liveSet);
    DecimalOption livePlayer;
    CLI::App* liveRecharge =
        live->add_subcommand("recharge", "Refill a player's health in the game to full.");
    livePlayer.option = liveRecharge->add_option("PLAYER", livePlayer.text, "1 or 2.")->required();

    valdrake::PlayerValueEdits edits;
    try {
        app.parse(argc, argv);
        if (set->parsed()) {
            edits = setValues.edits();
        }
        if (liveSet->parsed()) {
            edits = liveValues.edits();
        }
        if (recharge->parsed()) {
            rechargePlayer.parse(1, 2);
        }
        if (liveRecharge->parsed()) {
            livePlayer.parse(1, 2);
        }
        if (restore->parsed()) {
            restoreNumber.parse(1, 999999999);
        }
        endpoint.port = port.parse(1, 65535).value_or(endpoint.port);
    } catch (const CLI::CallForHelp& request) {
        return CheckOutput(app.exit(request));
    } catch (const CLI::CallForAllHelp& request) {
        return CheckOutput(app.exit(request));
    } catch (const CLI::CallForVersion& request) {
        return CheckOutput(app.exit(request));
    } catch (const CLI::ParseError& error) {
        ReportError(error.what());
        std::cerr << "Run with --help for more information.\n";
        return kUsageError;
    }

    if (show->parsed()) {
        return Show(showFiles, showJson);
    }
    if (history->parsed()) {
        return History(historyFile, historyJson);
    }
    valdrake::WriteOptions writing;
    writing.keepVersion = !noBackup;
    if (live->parsed()) {
        if (liveShow->parsed()) {
            return LiveShow(endpoint, liveJson);
        }
        if (liveSet->parsed()) {
            return LiveSet(endpoint, edits);
        }
        return LiveRecharge(
            endpoint, livePlayer.parse(1, 2) == 1 ? valdrake::Player::One : valdrake::Player::Two);
    }
    if (set->parsed()) {
        return Set(setFile, edits, writing);
    }
    if (recharge->parsed()) {
        return Recharge(
            rechargeFile,
            rechargePlayer.parse(1, 2) == 1 ? valdrake::Player::One : valdrake::Player::Two,
            writing);
    }
    if (restore->parsed()) {
        const auto number = restoreNumber.parse(1, 999999999);
        return Restore(restoreFile,
                       number ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*number))
                              : std::nullopt,
                       writing);
    }
    return kSuccess;
}
