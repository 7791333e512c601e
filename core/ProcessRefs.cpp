/*
 * Hands a selection to the application as a launch message, with its folder attached.
 */
#include "core/ProcessRefs.h"

#include "core/AppSignature.h"
#include "kit/app/Roster.h"

extern "C" void process_refs(entry_ref dir_ref, BMessage* msg, void* reserved)
{
	if (msg == nullptr)
		return;
	msg->AddRef("dir_ref", &dir_ref);
	be_roster->Launch(kAppSignature, msg);
}
