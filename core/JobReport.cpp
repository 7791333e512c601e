#include "core/JobReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "kit/support/Fd.h"

namespace core {

namespace {

std::string OneField(std::string text)
{
	for (char& c : text) {
		if (c == '\n' || c == '\t' || c == '\r')
			c = ' ';
	}
	return text;
}

}  // namespace

void ReportJobEnd(bool made, const std::string& archivePath, const std::string& reason)
{
	const char* target = std::getenv("QUINDRAL_JOB_REPORT");
	if (target == nullptr || target[0] == '\0')
		return;
	kit::Fd fd(::open(target, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
	if (!fd.IsValid())
		return;
	const std::string line = made
		? "made\t" + OneField(archivePath) + "\n"
		: "failed\t" + OneField(archivePath) + "\t" + OneField(reason) + "\n";
	// One write: lines from jobs ending together never mix (a pipe keeps writes this
	// short whole).
	[[maybe_unused]] ssize_t written = ::write(fd.Get(), line.data(), line.size());
}

}  // namespace core
