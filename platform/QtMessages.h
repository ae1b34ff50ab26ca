#pragma once

namespace platform {

// Which of Qt's own messages reach standard error. By default only its critical ones: its
// warnings ("XDG_RUNTIME_DIR not set" on the offscreen platform, font and platform notes) say
// nothing about the user's files. Verbose leaves Qt's defaults. The environment's
// QT_LOGGING_RULES still decide over both.
void ShowQtMessages(bool verbose);

} // namespace platform
