// The progress view's bar: how far the job is, fed by the program's progress sampler.
#include <algorithm>
#include <cmath>

#include "core/Messages.h"
#include "kit/app/Message.h"
#include "kit/interface/Button.h"
#include "kit/interface/StatusBar.h"
#include "views/ACompressView.h"
#include "views/ProgressText.h"

namespace {

constexpr float kBarGap = 8;
// The text under the bar is a little smaller than the status line.
constexpr float kTextShrink = 2;
constexpr float kSmallestText = 8;

}  // namespace

void ACompressView::MakeProgressBar(const BFont& plain)
{
	BFont small(plain);
	small.SetSize(std::max(kSmallestText, plain.Size() - kTextShrink));
	fProgress = new BStatusBar(BRect(0, 0, 0, 0), "progress", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_WILL_DRAW);
	fProgress->SetFont(&small, B_FONT_ALL);
	fProgress->SetMaxValue(100);
	fProgress->SetIndeterminate(true);
}

// In the free space left of the button, on its row: the view's size does not change.
void ACompressView::PlaceProgressBar()
{
	const BRect button = fButton->Frame();
	float height = 0;
	fProgress->GetPreferredSize(nullptr, &height);
	const float top = std::floor(button.top + (button.Height() - height) / 2);
	const float right = std::max(float(fContentLeft), button.left - kBarGap);
	fProgress->MoveTo(float(fContentLeft), top);
	fProgress->ResizeTo(right - float(fContentLeft), height);
}

void ACompressView::ShowProgress(BMessage* message)
{
	// A report still on its way when the job ended is of no use.
	if (fJobOver)
		return;
	int64 done = 0;
	int64 total = -1;
	double fraction = 0;
	bigtime_t remaining = -1;
	message->FindInt64("done", &done);
	message->FindInt64("total", &total);
	message->FindDouble("fraction", &fraction);
	message->FindInt64("remaining", &remaining);
	fProgressDone = done;
	fProgressTotal = total;
	fProgressRemaining = remaining;

	if (total < 0) {
		fProgress->SetIndeterminate(true);
		fProgress->AdvancePulse();
		TellWindowOfProgress();
		return;
	}
	std::string text;
	if (remaining >= 0) {
		// The whole text when it fits, else the time left alone, else the amount alone.
		const std::string amount = progress_text::Amount(done, total);
		const std::string timeLeft = progress_text::TimeLeft(remaining);
		const float room = fProgress->Bounds().Width();
		for (const std::string& candidate :
			{progress_text::Joined(amount, timeLeft), timeLeft, amount}) {
			text = candidate;
			if (fProgress->StringWidth(candidate.c_str()) <= room)
				break;
		}
	}
	// Never back: the sampler's fraction only grows, and so does the bar.
	const float percent = std::max(fProgress->CurrentValue(), float(fraction * 100));
	fProgress->SetTo(percent, text.c_str());
	TellWindowOfProgress();
}

void ACompressView::EndProgress(JobEnd end)
{
	fJobOver = true;
	if (end == JobEnd::kFinished) {
		// Drawn full with the window's next frame when the view stays; a view that goes
		// at once is not drawn again, as that frame would be gone before anyone saw it
		// (and after the last job, the window with it).
		fProgress->SetTo(100, "");
	} else if (!fProgress->IsHidden()) {
		fProgress->Hide();
	}
	TellWindowOfProgress();
}

// Handed up the chain of handlers at once, so that the window's title changes in the
// same turn as the bar.
void ACompressView::TellWindowOfProgress()
{
	if (Window() == nullptr)
		return;
	BMessage changed(MSG_PROGRESS_CHANGED);
	AView::MessageReceived(&changed);
}

ACompressView::ShownProgress ACompressView::GetShownProgress() const
{
	ShownProgress shown;
	shown.running = !fJobOver;
	shown.visible = !fProgress->IsHidden();
	shown.pulsing = fProgress->IsIndeterminate();
	shown.percent = fProgress->CurrentValue();
	shown.text = fProgress->Text();
	shown.done = fProgressDone;
	shown.total = fProgressTotal;
	shown.remaining = fProgressRemaining;
	return shown;
}
