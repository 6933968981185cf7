/*
 * Builds the About box's strings around one address, so that the label, the tooltip and the link
 * target agree.
 */
#include "AboutText.h"

#include "SaveStateFormat.h"
#include "Version.h"
#include "WindowForms.h"

namespace valdrake::app {

std::string MakerAddress() {
    return VALDRAKE_MAKER_URL;
}

AboutText MakeAboutText(const std::string& address) {
    return {
        kProgramTitle,
        std::string(ControlNamed(AboutBoxForm(), "Label1").text) + "\n\n" +
            SupportedEmulatorsLine(),
        "Visit my site for more save state editors " + address,
        "Visit our web site\n" + address,
        address,
    };
}

// Only the prefix is compared, and case counts: an empty address or an upper-case scheme is
// refused.
bool IsWebAddress(const std::string& address) {
    return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace valdrake::app
