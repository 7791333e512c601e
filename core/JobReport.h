// A line per finished job for whoever runs the program unattended (scripts/run on a
// display nobody sees): written to the file or pipe that $QUINDRAL_JOB_REPORT names, when
// it is set. Nothing is written otherwise.
#pragma once

#include <string>

namespace core {

/// Appends "made\t<archive path>\n" for a job that made its archive, or
/// "failed\t<archive path>\t<reason>\n" for one that failed (newlines and tabs in either
/// written as blanks). A pipe with no reader is left alone; never blocks.
void ReportJobEnd(bool made, const std::string& archivePath, const std::string& reason);

}  // namespace core
