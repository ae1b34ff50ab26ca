#pragma once

// Which of the toolkit's own log messages reach standard error. By default none below its fatal
// ones: it warns about many files that load well (retired attributes, values it corrects) and
// adds its own error lines to failures that the programs report in one line of their own.
// Verbose shows its warnings and errors, and OpenJPEG's, which go through the same log.
void ShowToolkitMessages(bool verbose);
