#pragma once

// The About box's texts, shared by the window front ends.

#include <string>

namespace valdrake::app {

struct AboutText {
    std::string name;         // the program's title, "Valdrake Hacker"
    std::string credits;      // the lines under it
    std::string linkText;     // the link label's text, ending in the maker's address
    std::string linkTooltip;  // "Visit our web site", a line break, the address
    std::string address;      // what the link opens
};

// The maker's web address, a setting of the build (VALDRAKE_MAKER_URL).
std::string MakerAddress();

AboutText MakeAboutText(const std::string& address = MakerAddress());

// Whether the link label may hand `address` to the system: only web addresses are.
bool IsWebAddress(const std::string& address);

}  // namespace valdrake::app
