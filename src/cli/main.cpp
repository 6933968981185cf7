// valdrake-hacker-cli: the player values of Valdrake save states from the command line,
// for scripts and for machines without a desktop. Same core, same message texts as the
// window.

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "PlayerValues.h"
#include "SaveStateFormat.h"
#include "Version.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <shellapi.h>
#endif

namespace {

constexpr const char* kProgramName = "valdrake-hacker-cli";

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsageError = 2 };

void ReportError(const std::string& message) {
    std::cerr << kProgramName << ": " << message << '\n';
}

int Show(const std::vector<std::string>& files, bool asJson) {
    int status = kSuccess;
    auto list = nlohmann::ordered_json::array();
    for (const std::string& file : files) {
        try {
            const auto& format = valdrake::DetectFormat(file);
            const valdrake::PlayerValues values = valdrake::ReadPlayerValues(file);
            if (asJson) {
                list.push_back({{"file", file},
                                {"format", format.id()},
                                {"p1_score", values.player1Score},
                                {"p1_lives", values.player1Lives},
                                {"p2_score", values.player2Score},
                                {"p2_lives", values.player2Lives}});
            } else {
                std::cout << file << ": p1-score=" << values.player1Score
                          << " p1-lives=" << values.player1Lives
                          << " p2-score=" << values.player2Score
                          << " p2-lives=" << values.player2Lives << '\n';
            }
        } catch (const std::exception& error) {
            // Go on with the other files; the exit status tells that one failed.
            ReportError(error.what());
            status = kFailure;
        }
    }
    if (asJson) {
        // Names that are not valid UTF-8 are written with replacement characters rather
        // than failing the whole listing.
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    }
    return status;
}

#ifdef _WIN32
// Windows passes main() its arguments in the ANSI code page, which loses file names
// outside it. The wide command line holds them whole; the core takes paths as UTF-8.
std::vector<std::string> Utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
}
#endif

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
    CLI::App app{"Shows and edits the player values in Valdrake save states.", kProgramName};
    app.set_version_flag("--version", valdrake::kVersion);
    app.require_subcommand(1);

    std::vector<std::string> showFiles;
    bool showJson = false;
    CLI::App* show = app.add_subcommand("show", "Print each file's player values.");
    show->add_flag("--json", showJson, "Print one JSON array, one object per file.");
    show->add_option("FILE", showFiles, "Save-state files.")->required();

    std::string setFile;
    valdrake::PlayerValueEdits edits;
    CLI::App* set = app.add_subcommand("set", "Write the given values into a save state.");
    set->add_option("FILE", setFile, "Save-state file.")->required();
    const auto score = CLI::Range(0, valdrake::kMaxScore);
    const auto lives = CLI::Range(0, valdrake::kMaxLives);
    set->add_option("--p1-score", edits.player1Score, "Player 1 score, 0-9999.")->check(score);
    set->add_option("--p1-lives", edits.player1Lives, "Player 1 lives, 0-99.")->check(lives);
    set->add_option("--p2-score", edits.player2Score, "Player 2 score, 0-9999.")->check(score);
    set->add_option("--p2-lives", edits.player2Lives, "Player 2 lives, 0-99.")->check(lives);

    std::string rechargeFile;
    int rechargePlayer = 1;
    CLI::App* recharge = app.add_subcommand("recharge", "Refill a player's health to full.");
    recharge->add_option("FILE", rechargeFile, "Save-state file.")->required();
    recharge->add_option("PLAYER", rechargePlayer, "1 or 2.")->required()->check(CLI::Range(1, 2));

    try {
        app.parse(argc, argv);
        if (set->parsed() && edits.empty()) {
            throw CLI::ValidationError("set",
                                       "give at least one of --p1-score, --p1-lives, "
                                       "--p2-score, --p2-lives");
        }
    } catch (const CLI::CallForHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForAllHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForVersion& request) {
        return app.exit(request);
    } catch (const CLI::ParseError& error) {
        ReportError(error.what());
        std::cerr << "Run with --help for more information.\n";
        return kUsageError;
    }

    if (show->parsed()) {
        return Show(showFiles, showJson);
    }
    try {
        std::vector<std::string> warnings;
        if (set->parsed()) {
            warnings = valdrake::WritePlayerValues(setFile, edits);
        } else if (recharge->parsed()) {
            warnings = valdrake::RechargeHealth(
                rechargeFile, rechargePlayer == 1 ? valdrake::Player::One : valdrake::Player::Two);
        }
        // The change was made; these only tell the user what follows from it.
        for (const std::string& warning : warnings) {
            ReportError("warning: " + warning);
        }
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kFailure;
    }
    return kSuccess;
}
