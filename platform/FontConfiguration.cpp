#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace platform {

std::jthread ReadFontConfigurationAhead() {
    return std::jthread([] { FcInit(); });
}

} // namespace platform
