// The stop question as the user sees it: a real alert on the screen.
#pragma once

#include "core/StopQuestion.h"

/// Asks with BAlert("", kStopQuestionText, "Stop", "Keep going", nullptr,
/// B_WIDTH_AS_USUAL, B_STOP_ALERT) and Go(): blocks the calling window's thread until a
/// button is chosen. Escape and the close button choose "Keep going".
class StopAlert : public core::StopQuestion {
public:
	int32 Ask() override;
};
