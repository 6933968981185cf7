#pragma once

// What the data-safety and version tests share: every kind of state file, each holding
// Player 1 score 1234, lives 3, Player 2 score 500, lives 2 (a ZSNES state edited in
// place, the forms that are rewritten whole), and a child process to run a step in that
// may be killed outright, such as a save killed part way.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Compression.h"
#include "FaultSeams.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "TestFiles.h"

namespace valdrake::test {

struct Kind {
    const char* label;
    const char* fileName;
    std::function<Bytes()> make;
    // Written in place, byte by byte, rather than through a new file.
    bool inPlace() const { return std::string_view(label) == "ZSNES"; }
};

inline std::vector<Kind> Kinds() {
    auto container = [] { return MakeRetroArchContainer(MakeSnes9xStream(MakeWram())); };
    std::vector<Kind> kinds = {
        {"ZSNES", "valdrake.zst", MakeExampleState},
        {"Snes9x gzip", "valdrake.000", [] { return Gzip(MakeSnes9xStream(MakeWram())); }},
        {"RetroArch", "valdrake.state", container},
        {"RetroArch RZIP zlib", "valdrake.state1", [=] { return Rzip(container(), 1, 131072); }},
    };
    if (HaveZstandard()) {
        kinds.push_back({"RetroArch RZIP Zstandard", "valdrake.state2",
                         [=] { return Rzip(container(), 2, 131072); }});
    }
    return kinds;
}

// Runs `body` in a child process and returns how the child ended: its exit status, or
// 128 + the signal that ended it.
inline int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 99;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// A save of `edits` into `state` in a child that kills itself outright (SIGKILL, as a power
// cut would stop it) the `nth` time it reaches `point`. Returns how the child ended, as
// InChild does: 128 + SIGKILL when it was killed there.
inline int SaveKilledAt(const std::string& state, const PlayerValueEdits& edits, seams::Point point,
                        int nth) {
    return InChild([&] {
        int reached = 0;
        seams::Set(point, [&] {
            if (++reached == nth) {
                ::raise(SIGKILL);
            }
        });
        (void)WritePlayerValues(state, edits);
        return 0;
    });
}

// Runs `body` in a child process once `become` has made it the one to test; its result
// travels back through a pipe as text.
inline std::string InChildAs(const std::function<bool()>& become,
                             const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "no pipe";
    }
    const int status = InChild([&] {
        ::close(pipeFds[0]);
        if (!become()) {
            return 98;
        }
        const std::string text = body();
        return ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size())
                   ? 0
                   : 97;
    });
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    return status == 0 ? text : "child ended with " + std::to_string(status);
}

}  // namespace valdrake::test
