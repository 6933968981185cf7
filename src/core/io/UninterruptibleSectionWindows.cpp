#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>

#include "UninterruptibleSection.h"

namespace valdrake {

namespace {

// Ctrl+C and the console's close arriving inside a section are held until the last
// section ends, and then end the program as they would have.
std::atomic<int> gSections{0};
std::atomic<bool> gInterrupted{false};

BOOL WINAPI HoldInterrupts(DWORD) {
    if (gSections.load() > 0) {
        gInterrupted = true;
        return TRUE;
    }
    return FALSE;
}

}  // namespace

UninterruptibleSection::UninterruptibleSection() {
    if (gSections.fetch_add(1) == 0) {
        SetConsoleCtrlHandler(HoldInterrupts, TRUE);
    }
}

UninterruptibleSection::~UninterruptibleSection() {
    if (gSections.fetch_sub(1) == 1) {
        SetConsoleCtrlHandler(HoldInterrupts, FALSE);
        if (gInterrupted.exchange(false)) {
            ExitProcess(STATUS_CONTROL_C_EXIT);
        }
    }
}

}  // namespace valdrake
