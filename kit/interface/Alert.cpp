#include "kit/interface/Alert.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "kit/app/Invoker.h"
#include "kit/app/Message.h"
#include "kit/app/MessageQueue.h"
#include "kit/app/Messenger.h"
#include "kit/app/WindowRegistry.h"
#include "kit/display/Display.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/Button.h"
#include "kit/interface/FontPango.h"
#include "kit/interface/View.h"
#include "kit/interface/accessibility/AccessibleNode.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/support/Translation.h"

namespace kit {

/// The choice, shared by the alert's thread and the thread waiting in Go, which must not
/// touch the alert once it has been answered.
struct AlertAnswer {
	std::mutex lock;
	std::condition_variable changed;
	bool answered = false;
	int32 index = -1;
	// The alert's own thread, which ends after the answer.
	thread_id thread = -1;
};

}  // namespace kit

namespace {

constexpr uint32 kButtonChosen = FourCC("_ABC");

constexpr float kMargin = 12;
constexpr float kButtonSpacing = 8;
constexpr float kTextWidth = 280;
constexpr float kStripeRight = 30;
constexpr float kIconLeft = 15;
constexpr float kIconTop = 12;

// The text's lines as pango breaks them for width pixels in font.
std::vector<std::string> WrapText(const BFont& font, const std::string& text, float width)
{
	std::vector<std::string> lines;
	gchar* valid = g_utf8_make_valid(text.c_str(), (gssize)text.size());
	kit::TextAccess access;
	PangoLayout* layout = pango_layout_new(access.Context());
	PangoFontDescription* description = kit::NewPangoDescription(font);
	pango_layout_set_font_description(layout, description);
	pango_layout_set_width(layout, int(width * PANGO_SCALE));
	pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
	pango_layout_set_text(layout, valid, -1);

	const char* base = pango_layout_get_text(layout);
	for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr;
		 item = item->next) {
		auto* line = static_cast<PangoLayoutLine*>(item->data);
		std::string piece(base + line->start_index, line->length);
		while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n'))
			piece.pop_back();
		lines.push_back(piece);
	}

	pango_font_description_free(description);
	g_object_unref(layout);
	g_free(valid);
	return lines;
}

// The alert's background: the stripe, the picture and the text.
class AlertView : public BView {
public:
	AlertView(BRect frame, alert_type type) : BView(frame, "", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		SetLowColor(ViewColor());
		std::vector<uint32> pixels = kit::AlertIconPixels(type);
		if (!pixels.empty()) {
			fIcon = std::make_unique<BBitmap>(BRect(0, 0, kit::kAlertIconSize - 1,
												  kit::kAlertIconSize - 1),
				B_RGBA32);
			fIcon->SetBits(pixels.data(), int32(pixels.size() * sizeof(uint32)), 0, B_RGBA32);
		}
	}

	bool HasIcon() const { return fIcon != nullptr; }
	float TextLeft() const
	{
		return fIcon != nullptr ? kIconLeft + kit::kAlertIconSize + kMargin : kMargin;
	}
	void SetLines(std::vector<std::string> lines, float top, std::string text)
	{
		fLines = std::move(lines);
		fTextTop = top;
		fText = std::move(text);
	}

	// Screen readers read the text whole, then the buttons drawn on this view.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override
	{
		node->role = kit::accessibility::Role::kLabel;
		node->name = fText;
		node->placement = kit::accessibility::ChildPlacement::kAfter;
	}

	void Draw(BRect) override
	{
		if (fIcon != nullptr) {
			SetHighColor(tint_color(ViewColor(), B_DARKEN_1_TINT));
			FillRect(BRect(0, 0, kStripeRight, Bounds().bottom));
			SetDrawingMode(B_OP_ALPHA);
			DrawBitmap(fIcon.get(), BPoint(kIconLeft, kIconTop));
			SetDrawingMode(B_OP_COPY);
		}
		font_height height;
		GetFontHeight(&height);
		float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
		SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
		for (size_t i = 0; i < fLines.size(); i++) {
			DrawString(fLines[i].c_str(),
				BPoint(TextLeft(), fTextTop + i * lineHeight + std::ceil(height.ascent)));
		}
	}

private:
	std::unique_ptr<BBitmap> fIcon;
	std::vector<std::string> fLines;
	std::string fText;
	float fTextTop = kMargin;
};

}  // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, alert_type type)
	: BWindow(BRect(100, 100, 399, 199), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_ASYNCHRONOUS_CONTROLS),
	  fText(text != nullptr ? text : ""),
	  fType(type),
	  fButtonWidth(width),
	  fAnswer(std::make_shared<kit::AlertAnswer>())
{
	const char* labels[] = {button0 != nullptr ? button0 : kit::Tr("OK"), button1, button2};
	for (int32 i = 0; i < 3; i++) {
		// Buttons come in order: a missing one ends the list.
		if (labels[i] == nullptr)
			break;
		auto* message = new BMessage(kButtonChosen);
		message->AddInt32("index", i);
		fButtons.push_back(new BButton(BRect(0, 0, 0, 0), "", labels[i], message,
			B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM));
	}
	Layout();
}

BAlert::~BAlert()
{
	// However the alert ends, a waiting Go returns.
	Deliver(CountButtons() - 1);
}

void BAlert::kit_DescribeAccessible(kit::accessibility::WindowSnapshot* window) const
{
	BWindow::kit_DescribeAccessible(window);
	window->role = kit::accessibility::Role::kAlert;
	window->name = fText;
}

void BAlert::Layout()
{
	fBackground = new AlertView(Bounds(), fType);
	AddChild(fBackground);
	Arrange();
	// In reading order, as screen readers list them.
	for (BButton* button : fButtons)
		fBackground->AddChild(button);
	BButton* last = fButtons.back();
	last->MakeDefault(true);
	last->MakeFocus(true);
}

void BAlert::Arrange()
{
	auto* background = static_cast<AlertView*>(fBackground);
	float buttonHeight = 0;
	float widest = 0;
	std::vector<float> widths;
	for (BButton* button : fButtons) {
		float w = 0;
		float h = 0;
		button->GetPreferredSize(&w, &h);
		if (fButtonWidth == B_WIDTH_FROM_LABEL)
			w = std::ceil(button->StringWidth(button->Label())) + 20;
		widths.push_back(w);
		widest = std::max(widest, w);
		buttonHeight = std::max(buttonHeight, h);
	}
	if (fButtonWidth == B_WIDTH_FROM_WIDEST)
		std::fill(widths.begin(), widths.end(), widest);
	float buttonsWidth = 0;
	for (float w : widths)
		buttonsWidth += w;
	buttonsWidth += kButtonSpacing * (widths.size() - 1);

	float textLeft = background->TextLeft();
	float windowWidth =
		std::max(textLeft + kTextWidth + kMargin, textLeft + buttonsWidth + kMargin);
	std::vector<std::string> lines =
		WrapText(BFont(be_plain_font), fText, windowWidth - textLeft - kMargin);
	font_height metrics;
	background->GetFontHeight(&metrics);
	float lineHeight = std::ceil(metrics.ascent + metrics.descent + metrics.leading);
	background->SetLines(lines, kMargin, fText);

	float textBottom = kMargin + lines.size() * lineHeight;
	if (background->HasIcon())
		textBottom = std::max(textBottom, kIconTop + kit::kAlertIconSize);
	float buttonTop = std::ceil(textBottom + kMargin);
	float windowHeight = buttonTop + buttonHeight + kMargin;

	ResizeTo(std::ceil(windowWidth) - 1, std::ceil(windowHeight) - 1);
	background->ResizeTo(Bounds().Width(), Bounds().Height());

	float right = Bounds().right - kMargin + 1;
	for (size_t i = fButtons.size(); i-- > 0;) {
		BButton* button = fButtons[i];
		button->ResizeTo(widths[i], buttonHeight);
		button->MoveTo(right - widths[i] - 1, buttonTop);
		right -= widths[i] + 1 + kButtonSpacing;
	}
}

void BAlert::kit_ScaleChanged()
{
	// Laid out as it was made, at the new text size, around the same centre.
	const BRect before = Frame();
	Arrange();
	const BRect after = Frame();
	MoveTo(std::max(0.0f, std::floor(before.left + (before.Width() - after.Width()) / 2)),
		std::max(0.0f, std::floor(before.top + (before.Height() - after.Height()) / 2)));
}

namespace {

// The window the question is asked for: the calling thread's own window, or one that it
// holds locked, as the application does when it asks its windows whether they may quit.
BWindow* AskingWindow(const BWindow* alert)
{
	auto* caller = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
	if (caller == nullptr)
		caller = kit::WindowRegistry::Default().LockedByCaller(alert);
	return caller != alert ? caller : nullptr;
}

}  // namespace

void BAlert::Place()
{
	BRect frame = Frame();
	BRect around;
	BWindow* caller = AskingWindow(this);
	if (caller != nullptr) {
		AddToSubset(caller);
		around = caller->Frame();
	} else {
		around = kit::ToBRect(kit::Display::Get().ScreenFrame());
	}
	float x = std::floor(around.left + (around.Width() - frame.Width()) / 2);
	float y = std::floor(around.top + (around.Height() - frame.Height()) / 2);
	MoveTo(std::max(0.0f, x), std::max(0.0f, y));
}

namespace {

// Input that reached the asking window while the question was open was meant for no one:
// the question is modal, so a click or key given to the window behind it must not act
// there once the question is answered.
void DropInputSince(BWindow* window, bigtime_t since)
{
	BMessageQueue* queue = window->MessageQueue();
	if (queue == nullptr || !queue->Lock())
		return;
	for (int32 i = 0; BMessage* message = queue->FindMessage(i);) {
		bool input = message->what == B_MOUSE_DOWN || message->what == B_MOUSE_UP
			|| message->what == B_KEY_DOWN || message->what == B_KEY_UP;
		int64 when = 0;
		if (input && message->FindInt64("when", &when) == B_OK && when >= since) {
			queue->RemoveMessage(message);
			delete message;
		} else {
			i++;
		}
	}
	queue->Unlock();
}

}  // namespace

int32 BAlert::Go()
{
	std::shared_ptr<kit::AlertAnswer> answer = fAnswer;
	BMessenger messenger(this);
	BWindow* caller = AskingWindow(this);
	bigtime_t shownAt = system_time();
	Place();
	Show();
	// From here on the alert belongs to its own thread and may be gone at any moment.
	std::unique_lock<std::mutex> lock(answer->lock);
	try {
		kit::InterruptibleWait(answer->changed, lock, B_INFINITE_TIMEOUT,
			[&answer] { return answer->answered; });
	} catch (const kit::ThreadKilled&) {
		// Nobody waits for the answer any more: close the question.
		lock.unlock();
		messenger.SendMessage(B_QUIT_REQUESTED);
		throw;
	}
	int32 index = answer->index;
	const thread_id alertThread = answer->thread;
	lock.unlock();
	if (caller != nullptr) {
		DropInputSince(caller, shownAt);
	} else if (alertThread >= 0 && alertThread != find_thread(nullptr)) {
		// Asked from no window (a program's main thread, which may end next): the alert is
		// gone, its thread too, when Go returns, so that nothing of it runs on into the
		// program's end. A window that asked goes on at once; its thread is not held.
		status_t ignored;
		wait_for_thread(alertThread, &ignored);
	}
	return index;
}

status_t BAlert::Go(BInvoker* invoker)
{
	fInvoker.reset(invoker);
	Place();
	Show();
	return B_OK;
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return nullptr;
	return fButtons[index];
}

void BAlert::Deliver(int32 index)
{
	{
		std::lock_guard<std::mutex> hold(fAnswer->lock);
		if (fAnswer->answered)
			return;
		fAnswer->answered = true;
		fAnswer->index = index;
		fAnswer->thread = Thread();
	}
	// Gone from the screen before the asking thread goes on, as a person sees it go.
	Hide();
	fAnswer->changed.notify_all();

	if (fInvoker != nullptr && fInvoker->Message() != nullptr) {
		BMessage copy(*fInvoker->Message());
		copy.AddInt32("which", index);
		fInvoker->Invoke(&copy);
	}
}

void BAlert::MoveButtonFocus(int32 step)
{
	int32 count = CountButtons();
	int32 current = count - 1;
	for (int32 i = 0; i < count; i++) {
		if (fButtons[i] == CurrentFocus())
			current = i;
	}
	fButtons[(current + step + count) % count]->MakeFocus(true);
}

void BAlert::DispatchMessage(BMessage* message, BHandler* target)
{
	if (message->what == B_KEY_DOWN) {
		const char* bytes = nullptr;
		if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr
			&& std::strlen(bytes) == 1) {
			switch (bytes[0]) {
				case B_ESCAPE:
					if (CountButtons() > 1) {
						Deliver(CountButtons() - 1);
						Quit();
					}
					return;
				case B_LEFT_ARROW:
				case B_UP_ARROW: MoveButtonFocus(-1); return;
				case B_RIGHT_ARROW:
				case B_DOWN_ARROW: MoveButtonFocus(1); return;
				case B_ENTER:
					// Enter always answers, even when no button has the focus.
					if (dynamic_cast<BButton*>(CurrentFocus()) == nullptr) {
						Deliver(CountButtons() - 1);
						Quit();
						return;
					}
					break;
				default: break;
			}
		}
	}
	BWindow::DispatchMessage(message, target);
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kButtonChosen) {
		int32 index = -1;
		if (message->FindInt32("index", &index) == B_OK && index >= 0 && index < CountButtons()) {
			Deliver(index);
			Quit();
		}
		return;
	}
	BWindow::MessageReceived(message);
}

bool BAlert::QuitRequested()
{
	Deliver(CountButtons() - 1);
	return true;
}
