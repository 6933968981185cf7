#include "Commands.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "StateError.h"
#include "VersionStore.h"

namespace valdrake::cli {

void ReportError(const std::string& message) {
    std::cerr << kProgramName << ": " << message << '\n';
}

namespace {

// The window's message, then why, where the system said why.
void ReportFailure(const std::exception& error) {
    const auto* stateError = dynamic_cast<const valdrake::StateError*>(&error);
    if (stateError != nullptr && !stateError->reason().empty()) {
        ReportError(std::string(error.what()) + ": " + stateError->reason());
    } else {
        ReportError(error.what());
    }
}

}  // namespace

// Output that did not reach its destination (a full disk, a closed pipe) is a failure
// like any other: a script must not take a cut-off listing for a whole one.
int CheckOutput(int status) {
    std::cout.flush();
    if (!std::cout) {
        ReportError("cannot write to standard output");
        return kFailure;
    }
    return status;
}

namespace {

void PrintValues(const std::string& name, const valdrake::PlayerValues& values) {
    std::cout << name << ": p1-score=" << values.player1Score << " p1-lives=" << values.player1Lives
              << " p2-score=" << values.player2Score << " p2-lives=" << values.player2Lives << '\n';
}

nlohmann::ordered_json ValuesJson(nlohmann::ordered_json object,
                                  const valdrake::PlayerValues& values) {
    object["p1_score"] = values.player1Score;
    object["p1_lives"] = values.player1Lives;
    object["p2_score"] = values.player2Score;
    object["p2_lives"] = values.player2Lives;
    return object;
}

int ShowLive(valdrake::RetroArchClient& client, bool asJson) {
    const valdrake::LiveReading reading = valdrake::ReadLivePlayerValues(client);
    const std::string target = "retroarch://" + client.endpoint().describe();
    if (asJson) {
        auto list = nlohmann::ordered_json::array();
        list.push_back(ValuesJson({{"target", target},
                                   {"format", "retroarch-live"},
                                   {"content", reading.status.content},
                                   {"crc32", reading.status.crc32}},
                                  reading.values));
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        PrintValues(target + " (" + reading.status.content + ")", reading.values);
    }
    return CheckOutput(kSuccess);
}

// What an operation repaired or otherwise wants said, on the error stream.
void ReportNotices(const std::vector<std::string>& notices) {
    for (const std::string& notice : notices) {
        ReportError(notice);
    }
}

// A write that could not keep its copy wrote nothing; say how to write anyway.
void ReportWriteFailure(const std::exception& error) {
    ReportFailure(error);
    const auto* stateError = dynamic_cast<const valdrake::StateError*>(&error);
    if (stateError != nullptr && stateError->kind() == valdrake::StateErrorKind::VersionNotKept) {
        std::cerr << "Nothing was written. --no-backup writes without keeping a copy.\n";
    }
}

int ListHistory(const std::string& file, bool asJson) {
    const std::vector<valdrake::KeptVersion> versions = valdrake::StateHistory(file);
    if (asJson) {
        auto list = nlohmann::ordered_json::array();
        for (const valdrake::KeptVersion& version : versions) {
            if (!version.unreadable.empty()) {
                list.push_back({{"version", version.number}, {"unreadable", version.unreadable}});
                continue;
            }
            nlohmann::ordered_json object{{"version", version.number},
                                          {"kept", valdrake::UtcTimeText(version.keptAt)},
                                          {"format", version.facts.format},
                                          {"size", version.size}};
            if (version.facts.values) {
                object = ValuesJson(std::move(object), *version.facts.values);
            }
            if (version.unfinished) {
                object["unfinished"] = true;
            }
            list.push_back(std::move(object));
        }
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
        return CheckOutput(kSuccess);
    }
    if (versions.empty()) {
        std::cout << file << ": no versions kept\n";
    }
    for (const valdrake::KeptVersion& version : versions) {
        if (!version.unreadable.empty()) {
            std::cout << version.number << "  (cannot be read: " << version.unreadable << ")\n";
            continue;
        }
        std::cout << version.number << "  " << valdrake::LocalTimeText(version.keptAt) << "  ";
        if (version.facts.values) {
            const valdrake::PlayerValues& values = *version.facts.values;
            std::cout << "p1-score=" << values.player1Score << " p1-lives=" << values.player1Lives
                      << " p2-score=" << values.player2Score << " p2-lives=" << values.player2Lives;
        } else {
            std::cout << "(values unreadable)";
        }
        std::cout << "  " << (version.facts.format.empty() ? "unknown" : version.facts.format)
                  << (version.unfinished ? "  (save in progress)" : "") << '\n';
    }
    return CheckOutput(kSuccess);
}

// What a change to a state or to the game leaves to be said: the warnings that follow
// from it, or nothing when it has already failed and said so.
using Warnings = std::optional<std::vector<std::string>>;

// Runs a change and says what follows from it, or why it failed.
template <typename Change>
int Changing(Change change) {
    try {
        const Warnings warnings = change();
        if (!warnings) {
            return kFailure;
        }
        // The change was made; these only tell the user what follows from it.
        for (const std::string& warning : *warnings) {
            ReportError("warning: " + warning);
        }
    } catch (const std::exception& error) {
        ReportWriteFailure(error);
        return kFailure;
    }
    return kSuccess;
}

}  // namespace

int Show(const std::vector<std::string>& files, bool asJson) {
    int status = kSuccess;
    auto list = nlohmann::ordered_json::array();
    // One look for saves stopped part way, for all the files.
    const valdrake::InterruptedSavesLook look;
    for (const std::string& file : files) {
        try {
            const valdrake::StateReading reading = valdrake::ReadState(file, look);
            ReportNotices(reading.notices);
            const valdrake::PlayerValues& values = reading.values;
            if (asJson) {
                list.push_back(ValuesJson({{"file", file}, {"format", reading.format}}, values));
            } else {
                PrintValues(file, values);
            }
        } catch (const std::exception& error) {
            // Go on with the other files; the exit status tells that one failed.
            ReportFailure(error);
            status = kFailure;
        }
    }
    if (asJson) {
        // Names that are not valid UTF-8 are written with replacement characters rather
        // than failing the whole listing.
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    }
    return CheckOutput(status);
}

int History(const std::string& file, bool asJson) {
    try {
        return ListHistory(file, asJson);
    } catch (const std::exception& error) {
        ReportFailure(error);
        return kFailure;
    }
}

int Set(const std::string& file, const PlayerValueEdits& edits, const WriteOptions& writing) {
    return Changing([&]() -> Warnings { return WritePlayerValues(file, edits, writing); });
}

int Recharge(const std::string& file, Player player, const WriteOptions& writing) {
    return Changing([&]() -> Warnings { return RechargeHealth(file, player, writing); });
}

int Restore(const std::string& file, std::optional<std::uint64_t> number,
            const WriteOptions& writing) {
    return Changing([&]() -> Warnings {
        const RestoreResult result = RestoreVersion(file, number, writing);
        const std::string restored = file + " (version " + std::to_string(result.restored) + ")";
        if (result.values) {
            PrintValues(restored, *result.values);
        } else {
            std::cout << restored << ": restored\n";
        }
        if (CheckOutput(kSuccess) != kSuccess) {
            return std::nullopt;
        }
        return result.warnings;
    });
}

int LiveShow(const LiveEndpoint& endpoint, bool asJson) {
    return Changing([&]() -> Warnings {
        RetroArchClient client(endpoint);
        if (ShowLive(client, asJson) != kSuccess) {
            return std::nullopt;
        }
        return std::vector<std::string>{};
    });
}

int LiveSet(const LiveEndpoint& endpoint, const PlayerValueEdits& edits) {
    return Changing([&]() -> Warnings {
        RetroArchClient client(endpoint);
        WriteLivePlayerValues(client, edits);
        return std::vector<std::string>{};
    });
}

int LiveRecharge(const LiveEndpoint& endpoint, Player player) {
    return Changing([&]() -> Warnings {
        RetroArchClient client(endpoint);
        RechargeLiveHealth(client, player);
        return std::vector<std::string>{};
    });
}

}  // namespace valdrake::cli
