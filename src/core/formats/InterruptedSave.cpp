#include "InterruptedSave.h"

#include <vector>

namespace valdrake {

SaveProgress JudgeInterruptedSave(std::span<const std::uint8_t> now,
                                  std::span<const std::uint8_t> before,
                                  std::span<const ByteWrite> writes) {
    if (now.size() != before.size()) {
        return SaveProgress::OtherWriter;
    }
    std::vector<bool> written(now.size(), false);
    std::size_t landed = 0;    // bytes of the save that are in and change something
    std::size_t changing = 0;  // bytes of the save that change something
    for (const ByteWrite& write : writes) {
        if (write.offset >= now.size()) {
            return SaveProgress::OtherWriter;
        }
        const auto at = static_cast<std::size_t>(write.offset);
        written[at] = true;
        if (now[at] == write.value && now[at] != before[at]) {
            ++landed;
        } else if (now[at] != before[at]) {
            return SaveProgress::OtherWriter;  // neither old nor new: another program wrote here
        }
        changing += before[at] != write.value ? 1 : 0;
    }
    for (std::size_t at = 0; at < now.size(); ++at) {
        if (!written[at] && now[at] != before[at]) {
            return SaveProgress::OtherWriter;
        }
    }
    if (landed == 0) {
        return SaveProgress::Untouched;
    }
    return landed < changing ? SaveProgress::Part : SaveProgress::Whole;
}

}  // namespace valdrake
