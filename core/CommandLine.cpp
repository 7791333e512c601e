/*
 * Turns a job's settings, archive name and entries into the compressor's argument list, the
 * program first. Both refusals come before the first word is added, so a failed call leaves the
 * list empty.
 */
#include "core/CommandLine.h"

#include "core/DefaultRule.h"
#include "core/JobRequest.h"
#include "kit/support/Translation.h"

namespace core {

status_t CommandLine::Build(const BMessage& settings, const std::string& archiveName,
	const std::vector<std::string>& entries, std::vector<std::string>* words, std::string* reason)
{
	words->clear();
	const char* compressor = nullptr;
	if (settings.FindString("arg_v", 0, &compressor) != B_OK || compressor[0] == '\0') {
		*reason = kit::Tr("No compressor is set: choose a compression format in the settings.");
		return B_BAD_VALUE;
	}
	if (archiveName.empty()) {
		*reason = kit::Tr("The archive has no name.");
		return B_BAD_VALUE;
	}

	// Stays false when no word is exactly FILENAME: the archive's name is then left out, which is
	// no error.
	bool replaced = false;
	const char* word = nullptr;
	for (int32 i = 0; settings.FindString("arg_v", i, &word) == B_OK; i++) {
		if (!replaced && std::string_view(word) == kFileNameWord) {
			words->push_back(JobRequest::CommandLineName(archiveName));
			replaced = true;
		} else {
			words->push_back(word);
		}
	}
	for (const std::string& entry : entries)
		words->push_back(JobRequest::CommandLineName(entry));
	return B_OK;
}

}  // namespace core
