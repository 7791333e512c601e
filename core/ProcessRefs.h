// The file manager's entry point into the program.
#pragma once

#include "kit/app/Message.h"

/// Called by the add-on host with the folder of the file manager's window and the
/// selection in msg's "refs": adds dir_ref to msg as "dir_ref" and launches the
/// application with msg. The launch's result is not examined; msg stays the caller's.
extern "C" void process_refs(entry_ref dir_ref, BMessage* msg, void* reserved);
