// Starting outside programs, and what is known about them after their end.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/kernel/Image.h"
#include "kit/kernel/ImageMonitor.h"
#include "kit/kernel/OS.h"
#include "kit/kernel/ThreadRegistry.h"

using kit::ThreadRegistry;

// The id is drawn first because Image::Start takes it. The started image then moves into a shared
// record that the registry files under that id, and the monitor gets the same shared image. A
// failure at any step leaves the id unregistered.
thread_id load_image_etc(int32 argc, const char** argv, const char** envp,
	const image_options& options)
{
	if (argc < 1 || argv == nullptr)
		return B_BAD_VALUE;
	std::vector<std::string> args;
	for (int32 i = 0; i < argc; i++) {
		// A null among the first argc entries is refused. Entries from argc on are not read, so
		// argv needs no terminator here.
		if (argv[i] == nullptr)
			return B_BAD_VALUE;
		args.emplace_back(argv[i]);
	}
	thread_id id = ThreadRegistry::Default().NextId();
	if (id < 0)
		return id;
	std::unique_ptr<kit::Image> started;
	status_t status = kit::Image::Start(id, args, envp, options, &started);
	if (status != B_OK)
		return status;

	auto record = std::make_shared<kit::ThreadRecord>();
	record->id = id;
	record->image = std::shared_ptr<kit::Image>(std::move(started));
	// Cut from the front of argv[0] as given, folders included: a path of 40 characters keeps its
	// first 31.
	record->name = args[0].substr(0, B_OS_NAME_LENGTH - 1);
	// Registered before it is watched, so the id can already be looked up when the monitor starts
	// on the image.
	ThreadRegistry::Default().Add(record);
	status = kit::ImageMonitor::Default().Watch(record->image);
	if (status != B_OK) {
		// The image's destructor kills and reaps the stopped child.
		ThreadRegistry::Default().Forget(id);
		return status;
	}
	return id;
}

thread_id load_image(int32 argc, const char** argv, const char** envp)
{
	return load_image_etc(argc, argv, envp, image_options{});
}

status_t get_image_error_line(thread_id image, std::string* line)
{
	if (line == nullptr)
		return B_BAD_VALUE;
	image_output output;
	status_t status = get_image_output(image, &output);
	if (status == B_OK)
		*line = std::move(output.lastErrorLine);
	return status;
}

status_t get_image_output(thread_id image, image_output* output)
{
	if (output == nullptr)
		return B_BAD_VALUE;
	// A live image is asked directly; the shared pointer keeps it alive during the call even if it
	// ends meanwhile.
	if (auto record = ThreadRegistry::Default().Find(image)) {
		if (record->image == nullptr)
			return B_BAD_VALUE;
		*output = record->image->Output();
		return B_OK;
	}
	kit::ThreadEnding ending;
	if (!ThreadRegistry::Default().FindEnding(image, &ending))
		return B_BAD_THREAD_ID;
	if (!ending.isImage)
		return B_BAD_VALUE;
	*output = ending.output;
	return B_OK;
}

status_t get_image_exit_info(thread_id image, int* exitStatus, int* termSignal)
{
	if (auto record = ThreadRegistry::Default().Find(image))
		return record->image != nullptr ? B_BUSY : B_BAD_VALUE;
	kit::ThreadEnding ending;
	if (!ThreadRegistry::Default().FindEnding(image, &ending))
		return B_BAD_THREAD_ID;
	if (!ending.isImage)
		return B_BAD_VALUE;
	// Either pointer may be null when the caller wants just the other value.
	if (exitStatus != nullptr)
		*exitStatus = ending.exitStatus;
	if (termSignal != nullptr)
		*termSignal = ending.termSignal;
	return B_OK;
}
