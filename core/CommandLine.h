// The compressor's command line for one job.
#pragma once

#include <string>
#include <vector>

#include "kit/app/Message.h"

namespace core {

class CommandLine {
public:
	/// The settings' "arg_v" words in order, the first word exactly "FILENAME" replaced by
	/// archiveName (later ones passed as written), then entries, each a path relative to
	/// the job's folder. Names that begin with "-" are given as "./name". Fails with
	/// *reason when "arg_v" names no compressor or archiveName is empty, so that nothing
	/// but a compressor from the settings is ever run.
	static status_t Build(const BMessage& settings, const std::string& archiveName,
		const std::vector<std::string>& entries, std::vector<std::string>* words,
		std::string* reason);
};

}  // namespace core
