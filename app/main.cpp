#include <memory>

#include "app/QuindralApp.h"
#include "core/CompressJob.h"
#include "kit/support/Translation.h"

namespace {

// Long enough for stopped compressors to end and their partial archives to go.
constexpr bigtime_t kJobEndTimeout = 5000000;

}  // namespace

int main()
{
	kit::StartTranslation("quindral");
	std::unique_ptr<QuindralApp> app = std::make_unique<QuindralApp>();
	app->Run();
	app->HandBackRefs();
	core::CompressJob::WaitForJobs(kJobEndTimeout);
	return 0;
}
