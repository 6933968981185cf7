// How long the window takes to appear and how much memory it takes to get there, next
// to the floor: a Qt window of the same size with one label. Starts a virtual X server,
// then runs the floor and the real program in turn (their order swapped every round,
// so neither always runs on a warmer cache), each until its window is mapped: the time
// from the start of the process to the X server's MapNotify, and the process's peak
// resident memory by then. Reports the medians and the ratios of the real program to
// the floor.
//
// Usage: startup_benchmark [ROUNDS [PROGRAM]]   (default 21 rounds of valdrake-hacker)

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double milliseconds;     // from the start of the process until its window is mapped
    double cpuMilliseconds;  // of processor time, user and system, by then
    long peakKiB;
};

pid_t Spawn(const std::vector<std::string>& command, bool quiet) {
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        if (quiet) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

class VirtualDisplay {
  public:
    VirtualDisplay() {
        for (int n = 171; n < 240; ++n) {
            struct stat info {};
            if (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &info) != 0 &&
                stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &info) != 0) {
                name_ = ":" + std::to_string(n);
                break;
            }
        }
        if (name_.empty()) {
            throw std::runtime_error("no free X display number");
        }
        server_ = Spawn({"Xvfb", name_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, true);
        for (int attempt = 0; attempt < 100 && connection_ == nullptr; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            xcb_connection_t* connection = xcb_connect(name_.c_str(), nullptr);
            if (xcb_connection_has_error(connection) == 0) {
                connection_ = connection;
            } else {
                xcb_disconnect(connection);
            }
        }
        if (connection_ == nullptr) {
            throw std::runtime_error("Xvfb did not start");
        }
        // Told of every window mapped on the screen.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~VirtualDisplay() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }

    // Waits until a window is mapped; false after `timeout`.
    bool WaitForMap(Clock::duration timeout) {
        const Clock::time_point end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

  private:
    std::string name_;
    pid_t server_ = -1;
    xcb_connection_t* connection_ = nullptr;
};

Run Measure(VirtualDisplay& display, const std::string& program) {
    display.Drain();
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn({program}, true);
    const bool mapped = display.WaitForMap(std::chrono::seconds(20));
    const Clock::time_point shown = Clock::now();
    kill(pid, SIGKILL);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!mapped) {
        throw std::runtime_error(program + " showed no window");
    }
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {std::chrono::duration<double, std::milli>(shown - start).count(),
            ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss};
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    try {
        VirtualDisplay display;
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");

        const std::string floor = VALDRAKE_FLOOR_PROGRAM;
        const std::string real = argc > 2 ? argv[2] : VALDRAKE_WINDOW_PROGRAM;
        // A first run of each fills the caches; it is not counted.
        Measure(display, floor);
        Measure(display, real);
        std::vector<double> floorTimes, realTimes, floorCpu, realCpu;
        std::vector<long> floorPeaks, realPeaks;
        for (int round = 0; round < rounds; ++round) {
            const bool floorFirst = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool isFloor = (turn == 0) == floorFirst;
                const Run run = Measure(display, isFloor ? floor : real);
                (isFloor ? floorTimes : realTimes).push_back(run.milliseconds);
                (isFloor ? floorCpu : realCpu).push_back(run.cpuMilliseconds);
                (isFloor ? floorPeaks : realPeaks).push_back(run.peakKiB);
            }
        }
        const double floorTime = Median(floorTimes), realTime = Median(realTimes);
        const double floorCpuTime = Median(floorCpu), realCpuTime = Median(realCpu);
        const long floorPeak = Median(floorPeaks), realPeak = Median(realPeaks);
        std::printf("Start-up until the window is mapped, median of %d interleaved rounds\n",
                    rounds);
        std::printf("%-32s %12s %12s %12s\n", "", "time", "CPU time", "peak memory");
        std::printf("%-32s %9.1f ms %9.1f ms %8.1f MiB\n", "floor (a window with one label)",
                    floorTime, floorCpuTime, floorPeak / 1024.0);
        std::printf("%-32s %9.1f ms %9.1f ms %8.1f MiB\n", "valdrake-hacker", realTime, realCpuTime,
                    realPeak / 1024.0);
        std::printf("%-32s %11.2fx %11.2fx %11.2fx\n", "ratio", realTime / floorTime,
                    realCpuTime / floorCpuTime,
                    static_cast<double>(realPeak) / static_cast<double>(floorPeak));
        std::printf("goal: time at most 1.10x, peak memory at most 1.05x the floor\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup_benchmark: %s\n", error.what());
        return 1;
    }
    return 0;
}
