/*
 * Breaks a time into calendar fields with the reentrant calls, which fill the caller's own struct.
 */
#include "CalendarTime.h"

namespace valdrake {

std::tm LocalCalendarTime(std::time_t seconds) {
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

std::tm UtcCalendarTime(std::time_t seconds) {
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

}  // namespace valdrake
