// Many saves of one state at once, some of them killed at random moments, while another
// program renames whole new states over it and a third reads another state over and over: in every
// form, each round must end with the state intact and holding exactly one writer's complete values
// (or the renamer's, or the original ones) once the next operation has run (it undoes a ZSNES save
// killed between its bytes), and no temporary file left once the next save has run. Every version
// kept meanwhile must be whole and hold one of those contents, none still waiting for its save and
// no half-written one left. Some writers kill themselves outright at a byte chosen at random,
// through the core's fault seams.
//
// Usage: concurrent_saves CLI ROUNDS [SEED]
// Bounded by ROUNDS; prints one line per form and "N passed, N failed" at the end.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Compression.h"
#include "ExclusiveFile.h"
#include "FaultSeams.h"
#include "FileAccess.h"
#include "SaveStateFormat.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "TestFiles.h"
#include "VersionStore.h"

namespace {

using valdrake::test::Bytes;

constexpr int kWriters = 6;
constexpr int kReplacements = 3;

struct Form {
    const char* name;
    const char* fileName;
    std::function<Bytes()> make;
};

std::vector<Form> Forms() {
    auto container = [] {
        return valdrake::test::MakeRetroArchContainer(
            valdrake::test::MakeSnes9xStream(valdrake::test::MakeWram()));
    };
    std::vector<Form> forms = {
        {"zsnes", "valdrake.zst", valdrake::test::MakeExampleState},
        {"snes9x-gzip", "valdrake.000",
         [] {
             return valdrake::test::Gzip(
                 valdrake::test::MakeSnes9xStream(valdrake::test::MakeWram()));
         }},
        {"retroarch", "valdrake.state", container},
        {"retroarch-rzip (zlib)", "valdrake.state1",
         [=] { return valdrake::test::Rzip(container(), 1, 131072); }},
    };
    if (valdrake::HaveZstandard()) {
        forms.push_back({"retroarch-rzip (Zstandard)", "valdrake.state2",
                         [=] { return valdrake::test::Rzip(container(), 2, 131072); }});
    }
    return forms;
}

// The four values as saved: Player 2's lives at the address a save writes them to.
using Saved = std::array<int, 4>;

Saved ReadSaved(const std::string& path) {
    valdrake::ExclusiveFile file(path, valdrake::ExclusiveFile::Mode::Read);
    const valdrake::SaveStateFormat& format = valdrake::DetectFormat(file);
    static constexpr std::array<const valdrake::LayoutItem*, 4> kItems{
        &valdrake::layout::kPlayer1Score, &valdrake::layout::kPlayer1Lives,
        &valdrake::layout::kPlayer2Score, &valdrake::layout::kPlayer2LivesWrite};
    const std::vector<unsigned> raw = valdrake::AccessOf(format).readFields(file, kItems);
    auto decimal = [](unsigned packed) {
        int value = 0;
        for (int shift = 12; shift >= 0; shift -= 4) {
            value = value * 10 + static_cast<int>((packed >> shift) & 0xF);
        }
        return value;
    };
    return {decimal(raw[0]), decimal(raw[1]), decimal(raw[2]), decimal(raw[3])};
}

void Save(const std::string& path, const Saved& values) {
    (void)valdrake::WritePlayerValues(path, {values[0], values[1], values[2], values[3]});
}

pid_t Spawn(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    return child;
}

// A `set` of the tool, its messages to `errors`.
pid_t SpawnCli(const std::string& cli, const std::string& path, const Saved& values,
               const std::string& errors) {
    return Spawn([&] {
        const std::array<std::string, 4> texts = {
            std::to_string(values[0]), std::to_string(values[1]), std::to_string(values[2]),
            std::to_string(values[3])};
        const int quiet = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(quiet, 2);
        ::execl(cli.c_str(), cli.c_str(), "set", path.c_str(), "--p1-score", texts[0].c_str(),
                "--p1-lives", texts[1].c_str(), "--p2-score", texts[2].c_str(), "--p2-lives",
                texts[3].c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    });
}

// Rounds in which the next operation undid a save killed between its bytes.
int undoneSaves = 0;

// The values a whole state (a kept version) holds, read from a file of its own.
Saved SavedIn(const valdrake::test::TempDir& dir, const Bytes& content) {
    const std::string path = dir.path("kept-version");
    valdrake::test::WriteFile(path, content);
    const Saved values = ReadSaved(path);
    std::filesystem::remove(path);
    return values;
}

// What is wrong with the versions kept of the state at `path`, or nothing.
std::string CheckVersions(const valdrake::test::TempDir& dir, const std::string& path,
                          const std::set<Saved>& allowed) {
    const valdrake::VersionStore store(valdrake::VersionStore::DefaultFolder());
    const std::string fullPath = valdrake::VersionStore::FullPathOf(path);
    for (const valdrake::KeptVersion& version : store.list(fullPath)) {
        const std::string which = "version " + std::to_string(version.number);
        if (version.unfinished) {
            return which + " still waits for its save";
        }
        Saved values{};
        try {
            values = SavedIn(dir, store.contentOf(version));
        } catch (const std::exception& error) {
            return which + " is not a whole state: " + error.what();
        }
        if (allowed.count(values) == 0) {
            return which + " holds a mix of values";
        }
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(store.folderOf(fullPath), error)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            return "a half-written version was left: " + entry.path().filename().string();
        }
    }
    return {};
}

// One round on one form; returns what went wrong, or nothing.
std::string Round(const std::string& cli, const Form& form, const Form& otherForm,
                  std::mt19937& random) {
    valdrake::test::TempDir dir;
    const std::string path = dir.path(form.fileName);
    valdrake::test::WriteFile(path, form.make());
    const Saved original = ReadSaved(path);

    std::set<Saved> allowed{original};
    std::vector<std::string> replacements;
    for (int k = 0; k < kReplacements; ++k) {
        // Every other replacement is a state of another form, as when the user copies
        // another emulator's state over this one.
        const std::string replacement = dir.path("replacement-" + std::to_string(k));
        valdrake::test::WriteFile(replacement, (k % 2 == 0 ? otherForm : form).make());
        const Saved values{3000 + k, 30 + k, 4000 + k, 40 + k};
        Save(replacement, values);
        allowed.insert(values);
        replacements.push_back(replacement);
    }

    // Writers start, replacements land and kills come at random moments within the
    // same few tens of milliseconds, so that each can fall inside another's work.
    constexpr unsigned kWindowMicroseconds = 30000;
    std::vector<unsigned> renameTimes;
    for (int k = 0; k < kReplacements; ++k) {
        renameTimes.push_back(random() % kWindowMicroseconds);
    }
    std::sort(renameTimes.begin(), renameTimes.end());
    const pid_t renamer = Spawn([&] {
        unsigned now = 0;
        for (int k = 0; k < kReplacements; ++k) {
            ::usleep(renameTimes[static_cast<std::size_t>(k)] - now);
            now = renameTimes[static_cast<std::size_t>(k)];
            std::filesystem::rename(replacements[static_cast<std::size_t>(k)], path);
        }
    });

    struct Event {
        unsigned at;
        int writer;
        int signal;  // -1: start the writer
    };
    constexpr std::array<int, 4> kSignals{SIGTERM, SIGINT, SIGKILL, 0};
    std::vector<Event> events;
    for (int i = 0; i < kWriters; ++i) {
        const unsigned start = random() % kWindowMicroseconds;
        events.push_back({start, i, -1});
        const int signal = kSignals[random() % kSignals.size()];
        if (signal != 0) {
            events.push_back({start + static_cast<unsigned>(random() % 20000), i, signal});
        }
    }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    // Meanwhile another state is read over and over, as a second program would: reads
    // must never make a save fail.
    const std::string other = dir.path("other/valdrake.zst");
    std::filesystem::create_directories(dir.path("other"));
    valdrake::test::WriteFile(other, valdrake::test::MakeExampleState());
    const pid_t reader = Spawn([&] {
        for (unsigned waited = 0; waited < kWindowMicroseconds + 20000; waited += 2000) {
            try {
                (void)valdrake::ReadState(other);
            } catch (const std::exception&) {
            }
            ::usleep(2000);
        }
    });

    std::vector<pid_t> writers(kWriters, -1);
    std::vector<std::string> errors(kWriters);
    bool killedOutright = false;
    unsigned now = 0;
    for (const Event& event : events) {
        ::usleep(event.at - now);
        now = event.at;
        if (event.signal < 0) {
            const Saved values{1000 + event.writer, 10 + event.writer, 2000 + event.writer,
                               20 + event.writer};
            allowed.insert(values);
            if (random() % 3 == 0) {
                // A save that kills itself outright before a byte chosen at random: in a
                // ZSNES state, between two of its bytes (other forms never get there).
                const int nth = 1 + static_cast<int>(random() % 6);
                writers[static_cast<std::size_t>(event.writer)] = Spawn([&path, values, nth] {
                    int reached = 0;
                    valdrake::seams::Set(valdrake::seams::Point::BeforeByteWrite, [&] {
                        if (++reached == nth) {
                            ::raise(SIGKILL);
                        }
                    });
                    try {
                        Save(path, values);
                    } catch (const std::exception&) {
                        // refused: another writer had the state
                    }
                });
                killedOutright = true;
            } else {
                const auto writer = static_cast<std::size_t>(event.writer);
                errors[writer] = dir.path("errors-" + std::to_string(event.writer));
                writers[writer] = SpawnCli(cli, path, values, errors[writer]);
            }
        } else {
            ::kill(writers[static_cast<std::size_t>(event.writer)], event.signal);
            killedOutright = killedOutright || event.signal == SIGKILL;
        }
    }
    std::string refused;
    for (std::size_t writer = 0; writer < writers.size(); ++writer) {
        int status = 0;
        ::waitpid(writers[writer], &status, 0);
        // A save may be refused because another one holds the state; never because no copy
        // could be kept.
        if (!errors[writer].empty() && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            const valdrake::test::Bytes said = valdrake::test::ReadFile(errors[writer]);
            const std::string text(said.begin(), said.end());
            if (text.find("could be kept") != std::string::npos) {
                refused = text;
            }
        }
    }
    ::waitpid(renamer, nullptr, 0);
    ::waitpid(reader, nullptr, 0);
    if (!refused.empty()) {
        return "a save was refused: " + refused;
    }

    Saved after{};
    try {
        // The next operation: a ZSNES save killed outright (SIGKILL, which cannot be
        // held back, or a power cut) between its bytes is undone here.
        const valdrake::StateReading reading = valdrake::ReadState(path);
        if (!reading.notices.empty()) {
            if (!killedOutright) {
                return "a save was undone although none was killed outright";
            }
            ++undoneSaves;
        }
        after = ReadSaved(path);
    } catch (const std::exception& error) {
        return std::string("the state no longer reads: ") + error.what();
    }
    if (allowed.count(after) == 0) {
        return "the state holds a mix of values: " + std::to_string(after[0]) + " " +
               std::to_string(after[1]) + " " + std::to_string(after[2]) + " " +
               std::to_string(after[3]);
    }
    // A save killed outright leaves its new file; the next save of the state that rewrites
    // it whole removes it, and what a kill left of a version being kept. A ZSNES state
    // (the round's, or one renamed over it) is written in place, which leaves them to the
    // next whole rewrite: a state of the other form, as the user would put there, gets one.
    (void)valdrake::RechargeHealth(path, valdrake::Player::One);
    if (!valdrake::test::TemporaryFilesIn(dir.path("")).empty() &&
        valdrake::ReadState(path).format == "zsnes") {
        const Form& whole = std::string(form.name) == "zsnes" ? otherForm : form;
        const std::string replacement = dir.path("rewritten-whole");
        valdrake::test::WriteFile(replacement, whole.make());
        allowed.insert(ReadSaved(replacement));
        std::filesystem::rename(replacement, path);
        (void)valdrake::RechargeHealth(path, valdrake::Player::One);
    }
    const std::vector<std::string> left = valdrake::test::TemporaryFilesIn(dir.path(""));
    if (!left.empty()) {
        return "a temporary file was left: " + left.front();
    }
    return CheckVersions(dir, path, allowed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: concurrent_saves CLI ROUNDS [SEED]\n";
        return 2;
    }
    const std::string cli = argv[1];
    const int rounds = std::atoi(argv[2]);
    const unsigned seed =
        argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::random_device()();
    std::cout << "seed " << seed << '\n';
    std::mt19937 random(seed);
    int passed = 0, failed = 0;
    const std::vector<Form> forms = Forms();
    for (std::size_t f = 0; f < forms.size(); ++f) {
        const Form& form = forms[f];
        int formFailures = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::string problem = Round(cli, form, forms[(f + 1) % forms.size()], random);
            if (problem.empty()) {
                ++passed;
            } else {
                ++failed;
                ++formFailures;
                std::cout << form.name << ", round " << round << ": " << problem << '\n';
            }
        }
        std::cout << form.name << ": " << rounds - formFailures << " of " << rounds
                  << " rounds whole\n";
    }
    std::cout << undoneSaves
              << " rounds had a ZSNES save killed between its bytes (SIGKILL) undone\n";
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
