#include <pthread.h>

#include <initializer_list>

#include "UninterruptibleSection.h"

namespace valdrake {

UninterruptibleSection::UninterruptibleSection() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&ending, signal);
    }
    pthread_sigmask(SIG_BLOCK, &ending, &saved_);
}

UninterruptibleSection::~UninterruptibleSection() {
    // A signal that came meanwhile is delivered now, after the change is whole.
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace valdrake
