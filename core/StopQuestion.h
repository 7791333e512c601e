// The one question the program asks: whether to stop a running job.
#pragma once

#include "kit/support/SupportDefs.h"
#include "kit/support/Translation.h"

namespace core {

/// The question's text and buttons in English, as the stop alert shows them translated.
inline constexpr const char* kStopQuestionText
	// TRANSLATORS: asked before a running job is stopped; the English text keeps its
	// old misspellings as the message id: write the translation correctly.
	= kit::TrMark("Are You sure You want to stop creating this archve?");
inline constexpr const char* kStopButtonLabel = kit::TrMark("Stop");
inline constexpr const char* kKeepGoingButtonLabel = kit::TrMark("Keep going");
/// Button indices Ask returns.
inline constexpr int32 kStopButton = 0;
inline constexpr int32 kKeepGoingButton = 1;

/// Asks the user whether to stop a job. The program answers with
/// BAlert("", kStopQuestionText, "Stop", "Keep going", nullptr, B_WIDTH_AS_USUAL,
/// B_STOP_ALERT)->Go(); tests answer themselves.
class StopQuestion {
public:
	virtual ~StopQuestion() = default;
	/// Blocks the calling thread until answered; the chosen button's index (kStopButton,
	/// kKeepGoingButton, or anything else for a dismissal, which keeps the job going).
	virtual int32 Ask() = 0;
};

}  // namespace core
