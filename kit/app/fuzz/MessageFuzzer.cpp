// Feeds untrusted bytes to Unflatten; whatever it accepts must flatten back to the very
// same bytes and read back as an equal message.
#include <cstdlib>
#include <string>

#include "kit/app/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const char* bytes = reinterpret_cast<const char*>(data);
	BMessage message;
	status_t status = message.Unflatten(bytes, ssize_t(size));

	// The stream reader must agree with the buffer reader.
	BMemoryIO io(bytes, size);
	BMessage streamed;
	status_t streamStatus = streamed.Unflatten(&io);
	if ((status == B_OK) != (streamStatus == B_OK))
		abort();

	if (status != B_OK) {
		if (!message.IsEmpty() || message.what != 0)
			abort();
		return 0;
	}
	if (streamed != message)
		abort();

	std::string flat;
	if (message.Flatten(&flat) != B_OK || ssize_t(flat.size()) != message.FlattenedSize())
		abort();
	// Accepted input is canonical: the reader ignores only bytes after the message.
	if (flat.compare(0, flat.size(), bytes, flat.size()) != 0)
		abort();
	BMessage again;
	if (again.Unflatten(flat.data(), ssize_t(flat.size())) != B_OK || again != message)
		abort();

	// Every nested message reads back too.
	char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_MESSAGE_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 j = 0; j < count; j++) {
			BMessage nested;
			if (message.FindMessage(name, j, &nested) != B_OK)
				abort();
		}
	}
	return 0;
}
