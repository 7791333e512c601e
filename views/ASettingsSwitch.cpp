#include "views/ASettingsSwitch.h"

#include <cmath>
#include <string>

#include "kit/display/InputDefs.h"
#include "kit/interface/InterfaceDefs.h"
#include "kit/interface/StringView.h"
#include "kit/interface/Window.h"
#include "kit/support/Translation.h"
#include "views/ASettingsHost.h"
#include "views/ASettingsView.h"

namespace {

constexpr float kLabelGap = 10;
constexpr int32 kCollapsed = 0;
constexpr int32 kPressed = 1;
constexpr int32 kExpanded = 2;

}  // namespace

ASettingsSwitch::ASettingsSwitch()
{
	const float x0 = float(fContentLeft);
	fTitle = new BStringView(BRect(x0 + kLabelGap, 0, x0 + kLabelGap, 0), "",
		kit::Tr("Show settings"), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	MeasureLabel();
	fTitle->SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));

	SizeToLabel();
	ResizeTo(float(fPreferredWidth), float(fPreferredHeight));
	AddChild(fTitle);
	// Navigable too, so that the settings can be reached without a mouse.
	SetFlags(B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
}

ASettingsSwitch::~ASettingsSwitch()
{
	delete fSettingsView;
}

// The label's frame for "Show settings", and the triangle's place beside it.
void ASettingsSwitch::MeasureLabel()
{
	const std::string shown = fTitle->Text();
	fTitle->SetText(kit::Tr("Show settings"));
	fTitle->ResizeToPreferred();
	fTitle->SetText(shown.c_str());
	// The label keeps this frame for both its texts; a language whose "Hide settings" is
	// the longer one widens it.
	const float hideWidth = std::ceil(fTitle->StringWidth(kit::Tr("Hide settings")));
	if (hideWidth > fTitle->Bounds().Width())
		fTitle->ResizeTo(hideWidth, fTitle->Bounds().Height());

	const float x0 = float(fContentLeft);
	const BRect label = fTitle->Frame();
	fArrowCenter = int32((label.bottom - label.top) * 0.5f);
	const float yc = float(fArrowCenter);
	fArrowRect = BRect(x0 - 2, yc - 4, x0 + 8, yc + 4);
}

void ASettingsSwitch::kit_ScaleChanged()
{
	AView::kit_ScaleChanged();
	// The panel has laid itself out again already: the switch measures its label anew
	// and holds the panel under it, as when it was shown.
	MeasureLabel();
	SizeToLabel();
	if (fSettingsView != nullptr) {
		fSettingsView->MoveTo(0, float(fPreferredHeight));
		fPreferredHeight += fSettingsView->fPreferredHeight;
		if (fSettingsView->fPreferredWidth > fPreferredWidth)
			fPreferredWidth = fSettingsView->fPreferredWidth;
	}
	ResizeToPreferred();
}

void ASettingsSwitch::SizeToLabel()
{
	const BRect label = fTitle->Frame();
	fPreferredWidth = int32(std::ceil(label.right)) + int32(kLabelGap);
	fPreferredHeight = int32(std::ceil(label.bottom));
}

void ASettingsSwitch::SetArrowState(int32 state)
{
	fArrowState = state;
	Invalidate(fArrowRect);
}

void ASettingsSwitch::Invoke()
{
	ASettingsHost* host = dynamic_cast<ASettingsHost*>(Window());
	if (!fExpanded) {
		fArrowState = kExpanded;
		fTitle->SetText(kit::Tr("Hide settings"));
		fExpanded = true;
		if (fSettingsView == nullptr) {
			fSettingsView = new ASettingsView(host != nullptr ? host->SettingsRecord() : nullptr);
			fSettingsView->MoveTo(0, float(fPreferredHeight));
			fPreferredHeight += fSettingsView->fPreferredHeight;
			if (fSettingsView->fPreferredWidth > fPreferredWidth)
				fPreferredWidth = fSettingsView->fPreferredWidth;
			ResizeToPreferred();
			if (host != nullptr)
				host->Reorganize();
			// Added after the layout, so the panel joins a window already sized for it.
			AddChild(fSettingsView);
		}
	} else {
		fArrowState = kCollapsed;
		fTitle->SetText(kit::Tr("Show settings"));
		fExpanded = false;
		if (fSettingsView != nullptr) {
			SizeToLabel();
			RemoveChild(fSettingsView);
			delete fSettingsView;
			fSettingsView = nullptr;
			ResizeToPreferred();
			// With no job left this closes the window and does not return.
			if (host != nullptr)
				host->Reorganize();
		}
	}
	Invalidate(fArrowRect);
}

void ASettingsSwitch::Draw(BRect updateRect)
{
	AView::Draw(updateRect);
	if (!IsFocus()) {
		DrawArrow();
		return;
	}
	// With the keyboard on the switch the triangle takes the navigation colour.
	const rgb_color high = HighColor();
	SetHighColor(ui_color(B_NAVIGATION_BASE_COLOR));
	DrawArrow();
	SetHighColor(high);
}

void ASettingsSwitch::MakeFocus(bool focus)
{
	const bool was = IsFocus();
	AView::MakeFocus(focus);
	if (was != IsFocus())
		Invalidate(fArrowRect);
}

void ASettingsSwitch::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		Invoke();
		return;
	}
	AView::KeyDown(bytes, numBytes);
}

void ASettingsSwitch::DrawArrow()
{
	const float x0 = float(fContentLeft);
	const float yc = float(fArrowCenter);
	switch (fArrowState) {
		case kCollapsed:
			FillTriangle(BPoint(x0 + 2, yc - 4), BPoint(x0 + 2, yc + 4), BPoint(x0 + 6, yc),
				B_SOLID_HIGH);
			break;
		case kPressed:
			FillTriangle(BPoint(x0, yc + 2), BPoint(x0 + 6, yc + 2), BPoint(x0 + 6, yc - 4),
				B_SOLID_HIGH);
			break;
		case kExpanded:
			FillTriangle(BPoint(x0, yc - 2), BPoint(x0 + 8, yc - 2), BPoint(x0 + 4, yc + 2),
				B_SOLID_HIGH);
			break;
		default: break;
	}
}

void ASettingsSwitch::MouseDown(BPoint where)
{
	if (fArrowRect.Contains(where))
		SetArrowState(kPressed);
}

void ASettingsSwitch::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fArrowRect.Contains(where) && fArrowState == kPressed)
		SetArrowState(fExpanded ? kExpanded : kCollapsed);
}

void ASettingsSwitch::MouseUp(BPoint where)
{
	if (fArrowRect.Contains(where))
		Invoke();
}

void ASettingsSwitch::FrameResized(float width, float height)
{
	if (fSettingsView == nullptr)
		return;
	float panelWidth = 0;
	float panelHeight = 0;
	fSettingsView->GetPreferredSize(&panelWidth, &panelHeight);
	fSettingsView->ResizeTo(width > panelWidth ? width : panelWidth,
		height > panelHeight ? height : panelHeight);
}
