// The command-line tool against its floors, run as real programs, interleaved in one
// run so that both sides of each ratio see the same machine:
//
//   show one ZSNES state               vs  cat of it
//   show 1000 ZSNES states             vs  a libc-only reader of them
//   show an RZIP / gzip / Mednafen state  vs  reading and unpacking it, nothing else
//   set into an RZIP / gzip state      vs  unpacking and packing it all again in memory
//   set into a ZSNES / RZIP state, keeping its version first
//                                      vs  copying the state in its folder and flushing it
//   set --no-backup                    vs  set of the tool from before versions were kept
//                                          (EARLIER_CLI, when given)
//
// The versions are kept in a folder of the run's own (XDG_STATE_HOME), on the same disk.
// Usage: cli_benchmark CLI FLOORS_DIR [ROUNDS [EARLIER_CLI]]. Prints the median of each
// and the ratios.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "LargeStates.h"
#include "TestFiles.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Command {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> milliseconds;

    double median() const {
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

// Runs the program with standard output and error sent to /dev/null; returns the
// wall-clock time from spawn to exit.
double Run(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) {
        std::cerr << "cannot start " << argv[0] << '\n';
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " failed\n";
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: cli_benchmark CLI FLOORS_DIR [ROUNDS [EARLIER_CLI]]\n";
        return 2;
    }
    const std::string cli = argv[1];
    const std::string floors = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 101;
    const std::string earlier = argc > 4 ? argv[4] : "";

    valdrake::test::TempDir dir;
    // Every set keeps the state's content first; here, not among the user's versions.
    ::setenv("XDG_STATE_HOME", dir.path("state").c_str(), 1);
    const std::string zsnes = dir.path("valdrake.zst");
    valdrake::test::WriteFile(zsnes, valdrake::test::MakeExampleState());
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(dir.path("many-" + std::to_string(i) + ".zst"));
        valdrake::test::WriteFile(many.back(), valdrake::test::MakeExampleState());
    }
    const std::string rzipZlib = dir.path("zlib.state");
    const std::string rzipZstd = dir.path("zstd.state");
    const std::string gzip = dir.path("valdrake.000");
    valdrake::test::WriteFile(rzipZlib, valdrake::bench::MakeLargeRzipState(1));
    valdrake::test::WriteFile(rzipZstd, valdrake::bench::MakeLargeRzipState(2));
    valdrake::test::WriteFile(gzip, valdrake::bench::MakeLargeGzipState());
    const std::string mednafen = dir.path("valdrake.mc0");
    valdrake::test::WriteFile(
        mednafen, valdrake::test::Gzip(valdrake::test::MakeMednafenState(
                      valdrake::test::MakeWram(), valdrake::test::MednafenModule::SnesFaust)));

    std::vector<std::string> showMany{cli, "show"}, readerMany{floors + "/zsnes_reader"};
    showMany.insert(showMany.end(), many.begin(), many.end());
    readerMany.insert(readerMany.end(), many.begin(), many.end());
    std::vector<Command> commands = {
        {"cat, one ZSNES state", {"/bin/cat", zsnes}, {}},
        {"show, one ZSNES state", {cli, "show", zsnes}, {}},
        {"libc-only reader, 1000 ZSNES states", readerMany, {}},
        {"show, 1000 ZSNES states", showMany, {}},
        {"read + unpack, RZIP zlib", {floors + "/decode_floor", rzipZlib}, {}},
        {"show, RZIP zlib", {cli, "show", rzipZlib}, {}},
        {"read + unpack, RZIP Zstandard", {floors + "/decode_floor", rzipZstd}, {}},
        {"show, RZIP Zstandard", {cli, "show", rzipZstd}, {}},
        {"read + unpack, gzip", {floors + "/decode_floor", gzip}, {}},
        {"show, gzip", {cli, "show", gzip}, {}},
        {"read + unpack, Mednafen (gzip)", {floors + "/decode_floor", mednafen}, {}},
        {"show, Mednafen (gzip)", {cli, "show", mednafen}, {}},
        {"unpack + pack all in memory, RZIP zlib", {floors + "/reencode_floor", rzipZlib}, {}},
        {"set, RZIP zlib", {cli, "set", rzipZlib, "--p1-score", "1"}, {}},
        {"unpack + pack all in memory, gzip", {floors + "/reencode_floor", gzip}, {}},
        {"set, gzip", {cli, "set", gzip, "--p1-score", "1"}, {}},
        {"copy + flush, ZSNES state", {floors + "/copy_floor", zsnes}, {}},
        {"set, ZSNES state", {cli, "set", zsnes, "--p1-score", "1"}, {}},
        {"set --no-backup, ZSNES state", {cli, "set", zsnes, "--p1-score", "1", "--no-backup"}, {}},
        {"copy + flush, RZIP zlib", {floors + "/copy_floor", rzipZlib}, {}},
        {"set --no-backup, RZIP zlib",
         {cli, "set", rzipZlib, "--p1-score", "1", "--no-backup"},
         {}},
    };
    if (!earlier.empty()) {
        std::vector<std::string> earlierShowMany{earlier, "show"};
        earlierShowMany.insert(earlierShowMany.end(), many.begin(), many.end());
        commands.push_back({"show before versions, 1000 ZSNES states", earlierShowMany, {}});
        commands.push_back(
            {"set before versions, ZSNES state", {earlier, "set", zsnes, "--p1-score", "1"}, {}});
        commands.push_back(
            {"set before versions, RZIP zlib", {earlier, "set", rzipZlib, "--p1-score", "1"}, {}});
    }
    // Each round in its own order, so that no command always follows one that leaves the
    // disk busy (a flush of its own still being written out).
    std::mt19937 random(1);
    std::vector<std::size_t> order(commands.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t index : order) {
            Command& command = commands[index];
            // A save that changes nothing still rewrites the state; alternate the value
            // all the same, as a user would.
            if (command.argv.size() >= 5 && command.argv[1] == "set") {
                command.argv[4] = std::to_string(round % 2 + 1);
            }
            command.milliseconds.push_back(Run(command.argv));
        }
    }

    const std::string heading = "median of " + std::to_string(rounds) + " shuffled rounds";
    std::printf("%-44s %10s\n", heading.c_str(), "ms");
    for (const Command& command : commands) {
        std::printf("%-44s %10.3f\n", command.label.c_str(), command.median());
    }
    std::printf("\n%-52s %7s %7s\n", "ratio", "", "goal");
    const auto median = [&](const std::string& label) {
        for (const Command& command : commands) {
            if (command.label == label) {
                return command.median();
            }
        }
        return 0.0;
    };
    struct Ratio {
        const char* label;
        const char* ours;
        const char* floor;
        const char* goal;
    };
    std::vector<Ratio> ratios = {
        {"show one ZSNES state / cat", "show, one ZSNES state", "cat, one ZSNES state", "1.00"},
        {"show 1000 ZSNES states / libc-only reader", "show, 1000 ZSNES states",
         "libc-only reader, 1000 ZSNES states", "1.50"},
        {"show RZIP zlib / read + unpack", "show, RZIP zlib", "read + unpack, RZIP zlib", "1.15"},
        {"show RZIP Zstandard / read + unpack", "show, RZIP Zstandard",
         "read + unpack, RZIP Zstandard", "1.15"},
        {"show gzip / read + unpack", "show, gzip", "read + unpack, gzip", "1.15"},
        {"show Mednafen (gzip) / read + unpack", "show, Mednafen (gzip)",
         "read + unpack, Mednafen (gzip)", "1.15"},
        {"set RZIP zlib / full re-encode", "set, RZIP zlib",
         "unpack + pack all in memory, RZIP zlib", "0.30"},
        {"set gzip / full re-encode", "set, gzip", "unpack + pack all in memory, gzip", "-"},
        {"set ZSNES with version / copy + flush", "set, ZSNES state", "copy + flush, ZSNES state",
         "1.30"},
        {"set RZIP zlib with version / copy + flush", "set, RZIP zlib", "copy + flush, RZIP zlib",
         "1.30"},
        {"set --no-backup ZSNES / set", "set --no-backup, ZSNES state", "set, ZSNES state", "-"},
        {"set --no-backup RZIP zlib / set", "set --no-backup, RZIP zlib", "set, RZIP zlib", "-"},
    };
    if (!earlier.empty()) {
        ratios.push_back({"show 1000 ZSNES states / show before versions",
                          "show, 1000 ZSNES states", "show before versions, 1000 ZSNES states",
                          "1.00"});
        ratios.push_back({"set --no-backup ZSNES / set before versions",
                          "set --no-backup, ZSNES state", "set before versions, ZSNES state",
                          "1.00"});
        ratios.push_back({"set --no-backup RZIP zlib / set before versions",
                          "set --no-backup, RZIP zlib", "set before versions, RZIP zlib", "1.00"});
    }
    for (const Ratio& ratio : ratios) {
        std::printf("%-52s %7.2f %7s\n", ratio.label, median(ratio.ours) / median(ratio.floor),
                    ratio.goal);
    }
    // What keeping the version adds to a set, against the floor of copying the state.
    for (const char* form : {"ZSNES state", "RZIP zlib"}) {
        const std::string label = std::string("(set - set --no-backup) ") + form + " / copy";
        std::printf("%-52s %7.2f %7s\n", label.c_str(),
                    (median(std::string("set, ") + form) -
                     median(std::string("set --no-backup, ") + form)) /
                        median(std::string("copy + flush, ") + form),
                    "-");
    }
    return 0;
}
