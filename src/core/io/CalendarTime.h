#pragma once

// A moment as a calendar has it, in local time or UTC, by the system's thread-safe
// conversions. The platforms' halves are CalendarTimePosix.cpp and CalendarTimeWindows.cpp.

#include <ctime>

namespace valdrake {

std::tm LocalCalendarTime(std::time_t seconds);
std::tm UtcCalendarTime(std::time_t seconds);

}  // namespace valdrake
