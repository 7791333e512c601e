// The compressor's command line for one job.
#pragma once

#include <string>
#include <vector>

#include "kit/app/Message.h"

namespace core {

class CommandLine {
public:
	/// The settings' "arg_v" words in order, the first word exactly "FILENAME" replaced by
	/// the request's "ArchiveName" (later ones passed as written), then the leaf name of
	/// each ref. Names from the disk that begin with "-" are given as "./name". Fails with
	/// *reason when "arg_v" names no compressor or the request has no "ArchiveName", so
	/// that nothing but a compressor from the settings is ever run.
	static status_t Build(const BMessage& settings, const BMessage& request,
		std::vector<std::string>* words, std::string* reason);
};

}  // namespace core
