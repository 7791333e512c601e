#include "views/ProgressText.h"

#include <cmath>

#include "kit/support/Translation.h"

namespace progress_text {

std::string Size(int64 bytes)
{
	if (bytes < 1000) {
		const int count = int(std::max<int64>(bytes, 0));
		return kit::Format(kit::TrPlural("%d byte", "%d bytes", (unsigned long)count), count);
	}
	const char* units[] = {kit::TrMark("%s kB"), kit::TrMark("%s MB"), kit::TrMark("%s GB"),
		kit::TrMark("%s TB")};
	double value = double(bytes) / 1000;
	size_t unit = 0;
	// A value that rounds to 1000 goes up a unit too.
	while (value >= 999.5 && unit + 1 < std::size(units)) {
		value /= 1000;
		unit++;
	}
	const std::string number =
		value < 9.95 ? kit::Format("%.1f", value) : kit::Format("%.0f", value);
	return kit::Format(kit::Tr(units[unit]), number.c_str());
}

std::string TimeLeft(bigtime_t microseconds)
{
	const long seconds = std::lround(double(std::max<bigtime_t>(microseconds, 0)) / 1e6);
	if (seconds < 60)
		return kit::Format(kit::Tr("about %ld s left"), std::max(seconds, 1L));
	const long minutes = std::lround(double(seconds) / 60);
	if (minutes < 60)
		return kit::Format(kit::Tr("about %ld min left"), minutes);
	return kit::Format(kit::Tr("about %ld h %ld min left"), minutes / 60, minutes % 60);
}

std::string Amount(int64 done, int64 total)
{
	// TRANSLATORS: how much of a job is done: "12 MB of 204 MB".
	return kit::Format(kit::Tr("%s of %s"), Size(done).c_str(), Size(total).c_str());
}

std::string Joined(const std::string& amount, const std::string& timeLeft)
{
	// TRANSLATORS: the amount done, then the time left: "12 MB of 204 MB · about 5 s left".
	return kit::Format(kit::Tr("%s \xC2\xB7 %s"), amount.c_str(), timeLeft.c_str());
}

}  // namespace progress_text
