#include "TemporaryFiles.h"

#include <cstdint>
#include <cstdio>

namespace valdrake {

std::string TemporaryPrefix(const std::string& baseName) {
    // FNV-1a: a stable tag per state name, so the next save of a state finds what a
    // killed save of the same state left, and no other.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : baseName) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(".valdrake-") + tag + "-";
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix,
                   const std::string& baseName) {
    const std::string older = baseName + ".valdrake-";
    return (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) ||
           (name.size() == older.size() + 6 && name.compare(0, older.size(), older) == 0);
}

}  // namespace valdrake
