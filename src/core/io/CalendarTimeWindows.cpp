/*
 * Breaks a time into calendar fields; Microsoft's calls take the result first, then the time.
 */
#include "CalendarTime.h"

namespace valdrake {

std::tm LocalCalendarTime(std::time_t seconds) {
    std::tm parts{};
    localtime_s(&parts, &seconds);
    return parts;
}

std::tm UtcCalendarTime(std::time_t seconds) {
    std::tm parts{};
    gmtime_s(&parts, &seconds);
    return parts;
}

}  // namespace valdrake
