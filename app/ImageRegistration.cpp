// Loaded by the file manager's host, the program launches itself by its signature before
// any instance may have recorded where it lives: name this very file to the roster as it
// loads. Run as a program it records itself, so nothing is done then.
#include <string>

#include "kit/app/ImageIdentity.h"

namespace {

__attribute__((constructor)) void RegisterLoadedImage()
{
	const void* self = reinterpret_cast<const void*>(&RegisterLoadedImage);
	std::string path;
	bool isProgram = true;
	if (kit::ImageFileOf(self, &path, &isProgram) == B_OK && !isProgram)
		kit::RegisterImageOf(self);
}

}  // namespace
