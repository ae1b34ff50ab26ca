/*
 * Sets the toolkit's process-wide log threshold from one verbose flag.
 */
#include "imaging/ToolkitMessages.h"

#include <dcmtk/oflog/oflog.h>

void ShowToolkitMessages(bool verbose) {
    OFLog::configure(verbose ? OFLogger::WARN_LOG_LEVEL : OFLogger::FATAL_LOG_LEVEL);
}
