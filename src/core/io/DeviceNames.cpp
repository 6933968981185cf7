#include "DeviceNames.h"

#include <array>
#include <cctype>

namespace valdrake {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A serial or printer port: COM or LPT and one digit 1-9, or the superscript 1, 2 or 3
// that Windows also takes for one.
bool IsPort(std::string_view name) {
    if (name.size() < 4 || !(SameIgnoringCase(name.substr(0, 3), "COM") ||
                             SameIgnoringCase(name.substr(0, 3), "LPT"))) {
        return false;
    }
    const std::string_view number = name.substr(3);
    if (number.size() == 1) {
        return number[0] >= '1' && number[0] <= '9';
    }
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool NamesDevice(std::string_view path) {
    // A path given as "\\?\..." is taken as it is, a file named CON included.
    if (path.starts_with("\\\\?\\")) {
        return false;
    }
    // The last part: after the last separator, or after a drive's colon ("C:CON").
    const std::size_t separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (separator == std::string_view::npos && name.size() >= 2 && name[1] == ':') {
        name.remove_prefix(2);
    }
    // Windows looks at the part before the first dot, trailing spaces dropped.
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    constexpr std::array kDevices = {std::string_view("CON"),    std::string_view("PRN"),
                                     std::string_view("AUX"),    std::string_view("NUL"),
                                     std::string_view("CONIN$"), std::string_view("CONOUT$")};
    for (const std::string_view device : kDevices) {
        if (SameIgnoringCase(name, device)) {
            return true;
        }
    }
    return IsPort(name);
}

}  // namespace valdrake
