#include "views/ACompressView.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/Utf8Cut.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/interface/Button.h"
#include "kit/interface/Font.h"
#include "kit/interface/StatusBar.h"
#include "kit/interface/StringView.h"
#include "kit/interface/Window.h"
#include "kit/support/Translation.h"
#include "views/StopAlert.h"

namespace {

constexpr float kTop = 8;
constexpr float kIconHeight = 32;
constexpr float kIconIndent = 16;
constexpr float kButtonGap = 8;
constexpr float kMargin = 2;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// A status line is one line: breaks and other control bytes become blanks.
std::string OneLine(const char* text)
{
	std::string line = text != nullptr ? text : "";
	for (char& c : line) {
		if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
			c = ' ';
	}
	return line;
}

// The text, or its longest prefix ending at a character boundary that fits maxWidth
// with "…" after it.
std::string FitToWidth(const std::string& text, const BFont& font, float maxWidth)
{
	if (font.StringWidth(text.c_str()) <= maxWidth)
		return text;
	size_t low = 0;
	size_t high = text.size();
	while (low < high) {
		size_t middle = (low + high + 1) / 2;
		std::string candidate = text.substr(0, core::Utf8PrefixLength(text, middle)) + kEllipsis;
		if (font.StringWidth(candidate.c_str()) <= maxWidth)
			low = middle;
		else
			high = middle - 1;
	}
	return text.substr(0, core::Utf8PrefixLength(text, low)) + kEllipsis;
}

// The width button would want with label, its own label left as it was.
float PreferredButtonWidth(BButton* button, const char* label)
{
	const std::string current = button->Label() != nullptr ? button->Label() : "";
	button->SetLabel(label);
	float width = 0;
	button->GetPreferredSize(&width, nullptr);
	button->SetLabel(current.c_str());
	return width;
}

}  // namespace

ACompressView::ACompressView(BMessage* jobRequest, BMessage* settings)
	: AView(settings),
	  fJobRequest(jobRequest != nullptr ? new BMessage(*jobRequest) : new BMessage())
{
	if (fSettings == nullptr)
		fSettings = new BMessage();
	fRefCount = core::JobRequest::CountRefs(*fJobRequest);

	GenerateAName(&fArchivePath);
	const char* leaf = fArchivePath.Leaf();
	// Only the name chosen here may reach the compressor: one that came with the request
	// would have it write over any file.
	fJobRequest->RemoveName("ArchiveName");
	fJobRequest->AddString("ArchiveName", leaf != nullptr ? leaf : "");

	const char* mimeType = nullptr;
	if (fSettings->FindString("file mime type", &mimeType) == B_OK && LoadIconForMime(mimeType))
		fContentLeft += kIconIndent;

	const BFont bold = TitleFont();
	fTitle = new BStringView(BRect(fContentLeft, kTop, fContentLeft, kTop), "",
		kit::Tr("Compressing files"), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	fTitle->SetFont(&bold, B_FONT_ALL);

	// TRANSLATORS: %s is the archive's file name.
	std::string status = kit::Format(kit::Tr("Creating archive: %s"), leaf != nullptr ? leaf : "");
	const BFont plain = PlainFont();
	fStatus = new BStringView(BRect(fContentLeft, kTop, fContentLeft, kTop), "", status.c_str(),
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	fStatus->SetFont(&plain, B_FONT_ALL);

	fButton =
		new BButton(BRect(0, 0, 0, 0), "", kit::Tr("Stop"), new BMessage(MSG_STOP_COMPRESSION),
			B_FOLLOW_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	fButton->SetFont(&plain, B_FONT_ALL);
	MakeProgressBar(plain);

	LayOut();
	ResizeToPreferred();

	AddChild(fTitle);
	AddChild(fStatus);
	AddChild(fButton);
	AddChild(fProgress);
}

BFont ACompressView::PlainFont()
{
	BFont plain(be_plain_font);
	plain.SetFace(B_REGULAR_FACE);
	return plain;
}

BFont ACompressView::TitleFont()
{
	BFont bold(be_plain_font);
	bold.SetSize(be_plain_font->Size() + 2);
	bold.SetFace(B_BOLD_FACE);
	return bold;
}

ACompressView::~ACompressView()
{
	delete fStatus;
	fStatus = nullptr;
	delete fJobRequest;
	fJobRequest = nullptr;
}

// Places the title, the status line and the button from their preferred sizes and
// computes the view's preferred size around them.
void ACompressView::LayOut()
{
	fPreferredWidth = fContentLeft;
	fPreferredHeight = int32(kTop) + (fIcon != nullptr ? int32(kIconHeight) : 0);

	font_height bold;
	fTitle->GetFontHeight(&bold);
	float titleHeight = std::ceil(bold.ascent + bold.descent + bold.leading);
	fTitle->MoveTo(fContentLeft, kTop);
	fTitle->ResizeToPreferred();
	GrowPreferredSize(fTitle->Frame());
	// A running job's title gives way to "Compression finished" in the same place
	// without a new layout: room is kept for it, the longer text in some languages.
	const char* finished = kit::Tr("Compression finished");
	if (std::strcmp(fTitle->Text(), kit::Tr("Compressing files")) == 0) {
		const float finishedWidth = std::ceil(fTitle->StringWidth(finished));
		GrowPreferredSize(BRect(fContentLeft, kTop, fContentLeft + finishedWidth, kTop));
	}

	font_height plain;
	fStatus->GetFontHeight(&plain);
	fStatus->MoveTo(fContentLeft, kTop + titleHeight + bold.leading);
	fStatus->ResizeToPreferred();
	GrowPreferredSize(fStatus->Frame());

	fButton->MoveTo(float(fPreferredWidth),
		std::ceil(fStatus->Frame().bottom + plain.leading) + kButtonGap);
	fButton->ResizeToPreferred();
	// The button reads "OK" once the job is over and keeps its frame: it is as wide as
	// the wider of its two labels.
	const float okWidth = PreferredButtonWidth(fButton, kit::Tr("OK"));
	if (okWidth > fButton->Bounds().Width())
		fButton->ResizeTo(okWidth, fButton->Bounds().Height());
	GrowPreferredSize(fButton->Frame());

	fPreferredHeight += int32(kMargin);
	fPreferredWidth += int32(kMargin);
	PlaceProgressBar();
}

void ACompressView::FitWidth(int32 maxWidth)
{
	if (fStatus->Text() != fShownStatus)
		fWholeStatus = fStatus->Text();
	else if (maxWidth == fFitLimit)
		return;
	fFitLimit = maxWidth;
	const std::string& whole = fWholeStatus;
	const char* leaf = fArchivePath.Leaf();
	size_t nameStart = 0;
	size_t nameLength = whole.size();
	if (leaf != nullptr && leaf[0] != '\0') {
		const size_t at = whole.rfind(leaf);
		if (at != std::string::npos) {
			nameStart = at;
			nameLength = std::strlen(leaf);
		}
	}
	const auto textWithout = [&](size_t removed) {
		return whole.substr(0, nameStart)
			+ core::CutInMiddle(whole.substr(nameStart, nameLength), removed)
			+ whole.substr(nameStart + nameLength);
	};
	// Laid out with the button and the bar left where LayOut puts them; the window's
	// width then carries them to the right edge.
	const HeldChildren held = HoldChildren();
	const auto layOutWith = [&](const std::string& text) {
		fStatus->SetText(text.c_str());
		LayOut();
		return fPreferredWidth <= maxWidth;
	};
	size_t removed = 0;
	if (!layOutWith(whole)) {
		// The fewest bytes taken out that make it fit.
		size_t low = 1;
		size_t high = nameLength;
		while (low < high) {
			const size_t middle = (low + high) / 2;
			if (layOutWith(textWithout(middle)))
				high = middle;
			else
				low = middle + 1;
		}
		removed = low;
	}
	fShownStatus = textWithout(removed);
	layOutWith(fShownStatus);
	ResizeToPreferred();
	ReleaseChildren(held);
}

ACompressView::HeldChildren ACompressView::HoldChildren()
{
	// LayOut places them for the view at its preferred width: they must not also follow
	// the view's change of width to it.
	const HeldChildren held{fButton->ResizingMode(), fProgress->ResizingMode()};
	fButton->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP);
	fProgress->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP);
	return held;
}

void ACompressView::ReleaseChildren(const HeldChildren& held)
{
	fButton->SetResizingMode(held.buttonMode);
	fProgress->SetResizingMode(held.barMode);
}

void ACompressView::GrowPreferredSize(BRect frame)
{
	if (frame.right > float(fPreferredWidth))
		fPreferredWidth = int32(std::ceil(frame.right));
	if (frame.bottom > float(fPreferredHeight))
		fPreferredHeight = int32(std::ceil(frame.bottom));
}

void ACompressView::AttachedToWindow()
{
	AView::AttachedToWindow();
	if (fJobThread == 0)
		fJob.Start(*fJobRequest, *fSettings, BMessenger(this), &fJobThread);
	fButton->SetTarget(this, nullptr);
}

void ACompressView::DetachedFromWindow()
{
	fJob.EndOnDetach();
	AView::DetachedFromWindow();
}

void ACompressView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_COMPRESSOR_STARTED: {
			int32 thread = 0;
			if (message->FindInt32("thread_id", &thread) == B_OK)
				fCompressorThread = thread;
			break;
		}
		case MSG_COMPRESSION_FINISHED: {
			// The copy made when the job was created decides, not today's settings.
			bool closeWindow = false;
			if (fSettings->FindBool("closeWindow", &closeWindow) != B_OK)
				closeWindow = false;
			const char* published = nullptr;
			if (message->FindString("ArchiveName", &published) == B_OK)
				ShowPublishedName(published);
			EndProgress(JobEnd::kFinished);
			if (closeWindow) {
				RequestRemoval();
			} else {
				fTitle->SetText(kit::Tr("Compression finished"));
				fTitle->ResizeToPreferred();
				fButton->SetLabel(kit::Tr("OK"));
			}
			break;
		}
		case MSG_COMPRESSION_FAILED: {
			const char* reason = nullptr;
			if (message->FindString("reason", &reason) != B_OK)
				reason = "";
			EndProgress(JobEnd::kFailed);
			ShowFailure(reason);
			break;
		}
		case MSG_STOP_COMPRESSION:
			if (Stop()) {
				if (!fJobOver)
					EndProgress(JobEnd::kStopped);
				RequestRemoval();
			}
			break;
		case MSG_JOB_PROGRESS: ShowProgress(message); break;
		default: AView::MessageReceived(message); break;
	}
}

// A failure stays on screen whatever "closeWindow" says, so that the user sees why.
void ACompressView::ShowFailure(const char* reason)
{
	fFailed = true;
	fFailureReason = OneLine(reason);
	fTitle->SetText(kit::Tr("Compression failed"));
	ShowReason();
	fButton->SetLabel(kit::Tr("OK"));
	// Return dismisses the failure.
	fButton->MakeDefault(true);

	LayOutAgain();
	Invalidate();

	// Without "view" the window removes nothing and lays its views out again.
	if (BWindow* window = Window()) {
		BMessage relayout(MSG_REMOVE_VIEW);
		window->PostMessage(&relayout);
	}
}

void ACompressView::ShowReason()
{
	BFont font;
	fStatus->GetFont(&font);
	fStatus->SetText(FitToWidth(fFailureReason, font, kMaxReasonWidth).c_str());
}

void ACompressView::LayOutAgain()
{
	const HeldChildren held = HoldChildren();
	LayOut();
	ResizeToPreferred();
	ReleaseChildren(held);
}

void ACompressView::kit_ScaleChanged()
{
	AView::kit_ScaleChanged();
	if (fFailed)
		ShowReason();
	const int32 limit = fFitLimit;
	if (limit < 0) {
		LayOutAgain();
		return;
	}
	fFitLimit = -1;
	FitWidth(limit);
}

// The job took the next free name because the chosen one was taken while it ran.
void ACompressView::ShowPublishedName(const char* leaf)
{
	const char* chosen = fArchivePath.Leaf();
	BPath folder;
	if (chosen == nullptr || strcmp(chosen, leaf) == 0 || fArchivePath.GetParent(&folder) != B_OK)
		return;
	fArchivePath.SetTo(folder.Path(), leaf);
	fJobRequest->ReplaceString("ArchiveName", leaf);
	fStatus->SetText(kit::Format(kit::Tr("Creating archive: %s"), leaf).c_str());
	fStatus->ResizeToPreferred();
}

// Asked once: a second request could reach the window after it deleted the view.
void ACompressView::RequestRemoval()
{
	BWindow* window = Window();
	if (fRemovalRequested || window == nullptr)
		return;
	BMessage removal(MSG_REMOVE_VIEW);
	removal.AddPointer("view", this);
	if (window->PostMessage(&removal) == B_OK)
		fRemovalRequested = true;
}

void ACompressView::GenerateAName(BPath* path)
{
	fJob.GenerateAName(*fJobRequest, fRefCount, *fSettings, path);
}

bool ACompressView::Stop()
{
	StopAlert question;
	return fJob.Stop(fCompressorThread, question);
}

thread_id ACompressView::GetCompressThread()
{
	return core::CompressJob::GetCompressThread(fCompressorThread);
}
