/*
 * Keeps two tables for the whole process, one action per point and one error per refused path,
 * which tests fill and the file code consults through Reach and RefusalOf. Neither table has a
 * lock.
 */
#include "FaultSeams.h"

#include <array>
#include <cstddef>
#include <map>

namespace valdrake::seams {

namespace {

// A function-local static is built on first use, so the order in which files initialise does not
// matter.
std::array<std::function<void()>, static_cast<std::size_t>(Point::kCount)>& Actions() {
    static std::array<std::function<void()>, static_cast<std::size_t>(Point::kCount)> actions;
    return actions;
}

std::map<std::filesystem::path, std::error_code>& Refusals() {
    static std::map<std::filesystem::path, std::error_code> refusals;
    return refusals;
}

}  // namespace

void RefuseOpen(const std::filesystem::path& file, std::error_code error) {
    // Normalised here and in RefusalOf, so "a/./b" and "a/b" meet; links are not resolved.
    Refusals()[file.lexically_normal()] = error;
}

std::error_code RefusalOf(const std::filesystem::path& file) {
    // An unset seam costs one check.
    if (Refusals().empty()) {
        return {};
    }
    const auto refusal = Refusals().find(file.lexically_normal());
    return refusal == Refusals().end() ? std::error_code() : refusal->second;
}

void Set(Point point, std::function<void()> action) {
    Actions()[static_cast<std::size_t>(point)] = std::move(action);
}

void Clear() {
    for (auto& action : Actions()) {
        action = nullptr;
    }
    Refusals().clear();
}

void Reach(Point point) {
    if (const auto& action = Actions()[static_cast<std::size_t>(point)]) {
        action();
    }
}

}  // namespace valdrake::seams
