// mesen-driver CORE ROM HOME COMMAND...: runs Mesen 2's emulation core (MesenCore.so, the
// library Mesen's own window drives) headless, with no window, audio or input, on the
// cartridge ROM, with HOME as Mesen's home folder, and carries out the commands in turn:
//   run N            runs N more frames: Mesen's debugger steps them and stops the CPU
//   save FILE        saves a state to FILE
//   load FILE        loads the state FILE; fails unless Mesen says it loaded it
//   wram ADDR COUNT  prints COUNT bytes of work RAM from ADDR (hexadecimal, bank $7E) on,
//                    as lower-case hexadecimal pairs, read through Mesen's memory access
// Everything Mesen logged (its messages included) goes to standard error, a line each,
// after "mesen: ". Exits 1 with a message when a command fails.
//
// The core is driven through the C functions it exports for its window (InteropDLL in
// Mesen's source); the few structures and enumerations passed are copied here as they
// stand in that source (commit fabc9a62).

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Core/Shared/SettingTypes.h: PreferencesConfig, passed by value.
struct PreferencesConfig {
    bool showFps = false;
    bool showFrameCounter = false;
    bool showGameTimer = false;
    bool showLagCounter = false;
    bool showDebugInfo = false;
    bool disableOsd = false;
    bool allowBackgroundInput = false;
    bool pauseOnMovieEnd = false;
    bool showMovieIcons = false;
    bool showTurboRewindIcons = false;
    bool disableGameSelectionScreen = false;
    std::int32_t hudSize = 0;
    std::uint32_t autoSaveStateDelay = 5;
    std::uint32_t rewindBufferSize = 300;
    const char* saveFolderOverride = nullptr;
    const char* saveStateFolderOverride = nullptr;
    const char* screenshotFolderOverride = nullptr;
};

// Core/Shared/CpuType.h, Core/Debugger/DebugTypes.h, Core/Shared/MemoryType.h and
// Core/Shared/Interfaces/INotificationListener.h.
constexpr std::uint8_t kCpuSnes = 0;
constexpr int kStepPpuFrame = 6;
constexpr int kMemorySnesWorkRam = 15;
constexpr int kNotificationStateLoaded = 1;
constexpr int kNotificationCodeBreak = 5;
constexpr std::uint32_t kWorkRamSize = 0x20000;

using Callback = void (*)(int, void*);

struct Core {
    void* library = nullptr;
    void (*initDll)() = nullptr;
    void (*initializeEmu)(const char*, void*, void*, bool, bool, bool, bool) = nullptr;
    void (*setPreferences)(PreferencesConfig) = nullptr;
    void* (*registerNotificationCallback)(Callback) = nullptr;
    void (*unregisterNotificationCallback)(void*) = nullptr;
    bool (*loadRom)(char*, char*) = nullptr;
    void (*initializeDebugger)() = nullptr;
    void (*step)(std::uint8_t, std::uint32_t, int) = nullptr;
    std::uint32_t (*getMemorySize)(int) = nullptr;
    void (*getMemoryValues)(int, std::uint32_t, std::uint32_t, std::uint8_t*) = nullptr;
    void (*saveStateFile)(char*) = nullptr;
    void (*loadStateFile)(char*) = nullptr;
    void (*getLog)(char*, std::uint32_t) = nullptr;
    void (*stop)() = nullptr;
    void (*release)() = nullptr;
};

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("the core exports no ") + name);
    }
    function = reinterpret_cast<Function>(symbol);
}

Core Open(const char* path) {
    Core core;
    core.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (core.library == nullptr) {
        throw std::runtime_error(std::string("cannot load the core: ") + dlerror());
    }
    Resolve(core.library, "InitDll", core.initDll);
    Resolve(core.library, "InitializeEmu", core.initializeEmu);
    Resolve(core.library, "SetPreferences", core.setPreferences);
    Resolve(core.library, "RegisterNotificationCallback", core.registerNotificationCallback);
    Resolve(core.library, "UnregisterNotificationCallback", core.unregisterNotificationCallback);
    Resolve(core.library, "LoadRom", core.loadRom);
    Resolve(core.library, "InitializeDebugger", core.initializeDebugger);
    Resolve(core.library, "Step", core.step);
    Resolve(core.library, "GetMemorySize", core.getMemorySize);
    Resolve(core.library, "GetMemoryValues", core.getMemoryValues);
    Resolve(core.library, "SaveStateFile", core.saveStateFile);
    Resolve(core.library, "LoadStateFile", core.loadStateFile);
    Resolve(core.library, "GetLog", core.getLog);
    Resolve(core.library, "Stop", core.stop);
    Resolve(core.library, "Release", core.release);
    return core;
}

// Mesen calls back from its emulation thread; the main thread waits on these.
std::mutex mutex;
std::condition_variable changed;
int breaks = 0;
std::atomic<int> statesLoaded = 0;

void OnNotification(int type, void* /*parameter*/) {
    if (type == kNotificationCodeBreak) {
        {
            const std::lock_guard lock(mutex);
            ++breaks;
        }
        changed.notify_all();
    } else if (type == kNotificationStateLoaded) {
        ++statesLoaded;
    }
}

// Lets the CPU run `frames` frames from where it stands and waits until the debugger has
// stopped it again. The wait is bounded only so that a core that never stops fails the
// test instead of hanging it.
void RunFrames(const Core& core, std::uint32_t frames) {
    std::unique_lock lock(mutex);
    const int before = breaks;
    lock.unlock();
    core.step(kCpuSnes, frames, kStepPpuFrame);
    lock.lock();
    if (!changed.wait_for(lock, std::chrono::minutes(2), [&] { return breaks > before; })) {
        throw std::runtime_error("the core did not stop after " + std::to_string(frames) +
                                 " frames");
    }
}

std::string Log(const Core& core) {
    std::vector<char> buffer(1 << 20);
    core.getLog(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    buffer.back() = '\0';
    return buffer.data();
}

std::uint32_t Number(const std::string& text, int base) {
    std::size_t end = 0;
    const unsigned long value = std::stoul(text, &end, base);
    if (end != text.size() || value > UINT32_MAX) {
        throw std::runtime_error("'" + text + "' is not a number");
    }
    return static_cast<std::uint32_t>(value);
}

void Execute(const Core& core, const std::vector<std::string>& commands) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& command = commands[i];
        auto argument = [&]() -> std::string {
            if (i + 1 >= commands.size()) {
                throw std::runtime_error(command + " needs an argument");
            }
            return commands[++i];
        };
        if (command == "run") {
            RunFrames(core, Number(argument(), 10));
        } else if (command == "save") {
            std::string file = argument();
            core.saveStateFile(file.data());
            // Mesen says nothing when it cannot write the file: look at what it wrote.
            char magic[3] = {};
            if (std::FILE* saved = std::fopen(file.c_str(), "rb")) {
                const std::size_t got = std::fread(magic, 1, sizeof magic, saved);
                std::fclose(saved);
                if (got != sizeof magic) {
                    magic[0] = 0;
                }
            }
            if (std::string(magic, sizeof magic) != "MSS") {
                throw std::runtime_error("Mesen did not save a state to " + file);
            }
        } else if (command == "load") {
            std::string file = argument();
            const int before = statesLoaded;
            core.loadStateFile(file.data());
            // Mesen loads on this thread and says so before returning.
            if (statesLoaded == before) {
                throw std::runtime_error("Mesen did not load " + file);
            }
        } else if (command == "wram") {
            const std::uint32_t address = Number(argument(), 16);
            const std::uint32_t count = Number(argument(), 10);
            if (count == 0 || address >= kWorkRamSize || count > kWorkRamSize - address) {
                throw std::runtime_error("past the end of work RAM");
            }
            std::vector<std::uint8_t> bytes(count);
            core.getMemoryValues(kMemorySnesWorkRam, address, address + count - 1, bytes.data());
            for (std::size_t b = 0; b < bytes.size(); ++b) {
                std::printf(b == 0 ? "%02x" : " %02x", bytes[b]);
            }
            std::printf("\n");
            std::fflush(stdout);
        } else {
            throw std::runtime_error("unknown command " + command);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: mesen-driver CORE ROM HOME COMMAND...\n");
        return 2;
    }
    Core core;
    try {
        core = Open(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mesen-driver: %s\n", error.what());
        return 1;
    }
    int status = 0;
    core.initDll();
    core.initializeEmu(argv[3], nullptr, nullptr, true, true, true, true);
    // Messages to the log rather than onto a screen there is none of; no states saved or
    // kept by Mesen on its own.
    PreferencesConfig preferences;
    preferences.disableOsd = true;
    preferences.autoSaveStateDelay = 0;
    preferences.rewindBufferSize = 0;
    core.setPreferences(preferences);
    void* listener = core.registerNotificationCallback(OnNotification);
    try {
        std::string rom = argv[2];
        if (!core.loadRom(rom.data(), nullptr)) {
            throw std::runtime_error("Mesen did not load the cartridge " + rom);
        }
        core.initializeDebugger();
        if (core.getMemorySize(kMemorySnesWorkRam) != kWorkRamSize) {
            throw std::runtime_error("the core's work RAM is not the console's 128 KiB");
        }
        Execute(core, std::vector<std::string>(argv + 4, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mesen-driver: %s\n", error.what());
        status = 1;
    }
    const std::string log = Log(core);
    core.stop();
    core.unregisterNotificationCallback(listener);
    core.release();
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end - start);
        std::fprintf(stderr, "mesen: %s\n", line.c_str());
        start = end == std::string::npos ? log.size() : end + 1;
    }
    // The library stays loaded: its threads and statics end with the process.
    return status;
}
