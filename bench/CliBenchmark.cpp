// The command-line tool against its floors, run as real programs, interleaved in one
// run so that both sides of each ratio see the same machine:
//
//   show one ZSNES state               vs  cat of it
//   show 1000 ZSNES states             vs  a libc-only reader of them
//     (both also with another state's save interrupted and never looked at since, so
//     that the versions folder holds an unfinished version)
//   show an RZIP / gzip / Mednafen state  vs  reading and unpacking it, nothing else
//   set into an RZIP / gzip state      vs  unpacking and packing it all again in memory
//   set into a ZSNES state, keeping its version first
//                                      vs  copying the state in its folder and flushing it,
//                                          and vs what such a save must pay (floors/
//                                          inplace_save_floor.c: the copy flushed and
//                                          renamed into a versions folder, the folder
//                                          flushed, six bytes written, the state flushed)
//   set into an RZIP state, keeping its version first
//                                      vs  the same copy, then a full re-encode written
//                                          beside the state, flushed and renamed over it
//                                          (floors/rewrite_save_floor.c)
//   set --no-backup                    vs  set of the tool from before versions were kept
//                                          (EARLIER_CLI, when given)
//
// Each program's wall time and CPU time (user + system, from its exit status) are taken.
// The versions are kept in a folder of the run's own (XDG_STATE_HOME), on the same disk.
// Usage: cli_benchmark CLI FLOORS_DIR [ROUNDS [EARLIER_CLI]]. Prints the median of each
// and the ratios.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FaultSeams.h"
#include "LargeStates.h"
#include "StateFile.h"
#include "TestFiles.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Command {
    Command(std::string label, std::vector<std::string> argv, std::string stateHome = {})
        : label(std::move(label)), argv(std::move(argv)), stateHome(std::move(stateHome)) {}

    std::string label;
    std::vector<std::string> argv;
    std::string stateHome;  // XDG_STATE_HOME for this command; empty: the run's own
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;

    double median() const { return Median(milliseconds); }
    double cpuMedian() const { return Median(cpuMilliseconds); }
};

// Runs the program with standard output and error sent to /dev/null; returns the
// wall-clock time from spawn to exit and the CPU time it used.
std::pair<double, double> Run(const std::vector<std::string>& argv, const std::string& stateHome) {
    std::vector<char*> pointers;
    for (const std::string& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    const std::string home = "XDG_STATE_HOME=" + stateHome;
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (stateHome.empty() || std::string_view(*variable).substr(0, 15) != "XDG_STATE_HOME=") {
            environment.push_back(*variable);
        }
    }
    if (!stateHome.empty()) {
        environment.push_back(const_cast<char*>(home.c_str()));
    }
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environment.data()) !=
        0) {
        std::cerr << "cannot start " << argv[0] << '\n';
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " failed\n";
        std::exit(1);
    }
    const auto milliseconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1000.0 +
               static_cast<double>(time.tv_usec) / 1000.0;
    };
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime)};
}

// A ZSNES save of `state` killed outright after its second byte, its versions kept in
// `stateHome`: the state is left with an unfinished version nobody looks at again.
void InterruptSave(const std::string& state, const std::string& stateHome) {
    valdrake::test::WriteFile(state, valdrake::test::MakeExampleState());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        int reached = 0;
        valdrake::seams::Set(valdrake::seams::Point::BeforeByteWrite, [&] {
            if (++reached == 3) {
                ::raise(SIGKILL);
            }
        });
        (void)valdrake::WritePlayerValues(state, valdrake::PlayerValueEdits::All({1, 1, 1, 1}));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status)) {
        std::cerr << "the interrupted save was not interrupted\n";
        std::exit(1);
    }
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
    // The floors of a save that keeps its version work on copies of their own.
    const std::string floorZsnes = dir.path("floor.zst");
    const std::string floorRzip = dir.path("floor-zlib.state");
    const std::string floorVersions = dir.path("floor-versions");
    valdrake::test::WriteFile(floorZsnes, valdrake::test::MakeExampleState());
    valdrake::test::WriteFile(floorRzip, valdrake::bench::MakeLargeRzipState(1));
    std::filesystem::create_directories(floorVersions);
    // Another versions folder, where a save of a state elsewhere was interrupted.
    const std::string interruptedHome = dir.path("state-interrupted");
    std::filesystem::create_directories(dir.path("elsewhere"));
    InterruptSave(dir.path("elsewhere/interrupted.zst"), interruptedHome);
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
        {"show, one ZSNES state, a save interrupted", {cli, "show", zsnes}, interruptedHome},
        {"libc-only reader, 1000 ZSNES states", readerMany, {}},
        {"show, 1000 ZSNES states", showMany, {}},
        {"show, 1000 ZSNES states, a save interrupted", showMany, interruptedHome},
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
        {"keep + write in place, ZSNES state",
         {floors + "/inplace_save_floor", floorVersions, floorZsnes},
         {}},
        {"keep + re-encode + rewrite, RZIP zlib",
         {floors + "/rewrite_save_floor", floorVersions, floorRzip},
         {}},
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
            const auto [wall, cpu] = Run(command.argv, command.stateHome);
            command.milliseconds.push_back(wall);
            command.cpuMilliseconds.push_back(cpu);
        }
    }

    const std::string heading = "median of " + std::to_string(rounds) + " shuffled rounds";
    std::printf("%-48s %10s %10s\n", heading.c_str(), "ms", "CPU ms");
    for (const Command& command : commands) {
        std::printf("%-48s %10.3f %10.3f\n", command.label.c_str(), command.median(),
                    command.cpuMedian());
    }
    std::printf("\n%-52s %7s %7s %7s\n", "ratio", "wall", "CPU", "goal");
    const auto find = [&](const std::string& label) -> const Command& {
        for (const Command& command : commands) {
            if (command.label == label) {
                return command;
            }
        }
        std::cerr << "no command " << label << '\n';
        std::exit(1);
    };
    const auto median = [&](const std::string& label) { return find(label).median(); };
    struct Ratio {
        const char* label;
        const char* ours;
        const char* floor;
        const char* goal;
    };
    std::vector<Ratio> ratios = {
        {"show one ZSNES state / cat", "show, one ZSNES state", "cat, one ZSNES state", "1.00"},
        {"  the same, a save interrupted", "show, one ZSNES state, a save interrupted",
         "cat, one ZSNES state", "1.00"},
        {"show 1000 ZSNES states / libc-only reader", "show, 1000 ZSNES states",
         "libc-only reader, 1000 ZSNES states", "1.50"},
        {"  the same, a save interrupted", "show, 1000 ZSNES states, a save interrupted",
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
         "-"},
        {"set ZSNES with version / keep + write in place", "set, ZSNES state",
         "keep + write in place, ZSNES state", "1.30"},
        {"set RZIP zlib with version / copy + flush", "set, RZIP zlib", "copy + flush, RZIP zlib",
         "-"},
        {"set RZIP zlib with version / keep + re-encode", "set, RZIP zlib",
         "keep + re-encode + rewrite, RZIP zlib", "1.30"},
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
        const Command& ours = find(ratio.ours);
        const Command& floor = find(ratio.floor);
        std::printf("%-52s %7.2f %7.2f %7s\n", ratio.label, ours.median() / floor.median(),
                    ours.cpuMedian() / floor.cpuMedian(), ratio.goal);
    }
    // What keeping the version adds to a set, against the floor of copying the state.
    for (const char* form : {"ZSNES state", "RZIP zlib"}) {
        const std::string label = std::string("(set - set --no-backup) ") + form + " / copy";
        std::printf("%-52s %7.2f %7s %7s\n", label.c_str(),
                    (median(std::string("set, ") + form) -
                     median(std::string("set --no-backup, ") + form)) /
                        median(std::string("copy + flush, ") + form),
                    "", "-");
    }
    return 0;
}
