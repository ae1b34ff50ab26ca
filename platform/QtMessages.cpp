#include "platform/QtMessages.h"

#include <QLoggingCategory>

namespace platform {

void ShowQtMessages(bool verbose) {
    if (!verbose)
        QLoggingCategory::setFilterRules(
            QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}

} // namespace platform
