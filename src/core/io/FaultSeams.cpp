#include "FaultSeams.h"

#include <array>
#include <cstddef>

namespace valdrake::seams {

namespace {

std::array<std::function<void()>, static_cast<std::size_t>(Point::kCount)>& Actions() {
    static std::array<std::function<void()>, static_cast<std::size_t>(Point::kCount)> actions;
    return actions;
}

}  // namespace

void Set(Point point, std::function<void()> action) {
    Actions()[static_cast<std::size_t>(point)] = std::move(action);
}

void Clear() {
    for (auto& action : Actions()) {
        action = nullptr;
    }
}

void Reach(Point point) {
    if (const auto& action = Actions()[static_cast<std::size_t>(point)]) {
        action();
    }
}

}  // namespace valdrake::seams
