// The profiles: Windows 300 x 570 with 32-character labels, macOS 350 x 570 with 28, Linux
// like Windows but 350 wide.
#include "app/platform_profile.h"

#include "app/app_identity.h"

namespace trelmo {

std::optional<JobPars> platform_profile(const std::string& os, const std::string& initialdir) {
    int width = 0;
    int label_width = 0;
    if (os == "Windo") {
        width = 300;
        label_width = 32;
    } else if (os == "macOS") {
        width = 350;
        label_width = 28;
    } else if (os == "Linux") {
        width = 350;
        label_width = 32;
    } else {
        return std::nullopt;
    }
    JobPars pars;
    pars.title = "Open job file";
    pars.icon = "";
    pars.soft_name = soft_name();
    pars.initialdir = initialdir;
    pars.width = width;
    pars.height = 570;
    pars.label_width = label_width;
    pars.OS = os;
    return pars;
}

}  // namespace trelmo
