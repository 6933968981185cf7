#pragma once

// While one lives, the signals that end a program (Ctrl+C, termination, hang-up) are
// held back, and take effect when the last one ends: a change to a state is finished or
// undone whole, never left half made. On Windows, Ctrl+C and the console's close wait
// the same way.

#ifndef _WIN32
#include <signal.h>
#endif

namespace valdrake {

class UninterruptibleSection {
  public:
    UninterruptibleSection();
    ~UninterruptibleSection();
    UninterruptibleSection(const UninterruptibleSection&) = delete;
    UninterruptibleSection& operator=(const UninterruptibleSection&) = delete;

  private:
#ifndef _WIN32
    sigset_t saved_;  // the thread's signal mask before
#endif
};

}  // namespace valdrake
