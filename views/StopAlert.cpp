#include "views/StopAlert.h"

#include "kit/interface/Alert.h"
#include "kit/support/Translation.h"

int32 StopAlert::Ask()
{
	// The alert deletes itself once Go has its answer.
	auto* alert = new BAlert("", kit::Tr(core::kStopQuestionText), kit::Tr(core::kStopButtonLabel),
		kit::Tr(core::kKeepGoingButtonLabel), nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
	return alert->Go();
}
