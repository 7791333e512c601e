// The look at each entry of a selection before its compressor starts: which entries are
// missing (a compressor would skip them with a mere warning), and the selection's size
// when that needs no walk.
#pragma once

#include <string>
#include <vector>

#include "kit/support/SupportDefs.h"

class BMessage;

namespace core {

struct SelectionLook {
	/// The names of the "refs" that name no entry, in the selection's order. A name no
	/// entry can have ("", "..", one holding "/") is missing by itself.
	std::vector<std::string> missing;
	/// As the size walk counts it: regular files by their size, links and special files as
	/// nothing. -1 when an entry is a folder (whose size is the walk's) or one is missing.
	int64 filesSize = -1;
};

/// Looks at every "refs" entry of request, each in its folder, which is opened (and
/// checked against the ref) once. A large selection is shared among a few threads.
SelectionLook LookAtSelection(const BMessage& request);

}  // namespace core
