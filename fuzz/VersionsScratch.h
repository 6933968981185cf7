#pragma once

// The versions each write keeps go to a scratch folder of the fuzzing run, in memory where
// the system has /dev/shm: never among the user's, and without a disk flush per input, so
// that the time goes to the parsers.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline void KeepVersionsInScratch() {
    static const bool done = [] {
        std::string folder = std::filesystem::is_directory("/dev/shm")
                                 ? "/dev/shm/valdrake-fuzz-versions-XXXXXX"
                                 : "/tmp/valdrake-fuzz-versions-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
        return true;
    }();
    (void)done;
}
