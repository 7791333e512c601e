/*
 * Paints a stripe with an optional icon over it and owns the button, title, settings copy and icon
 * hung on it. LoadIconForMime fills fIcon and notes its type and scale, Draw paints what is there,
 * and kit_ScaleChanged loads again from those notes. Loading does not redraw, so its caller
 * invalidates.
 */
#include "views/AView.h"

#include "kit/app/Message.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/Button.h"
#include "kit/interface/InterfaceDefs.h"
#include "kit/interface/StringView.h"
#include "kit/storage/MimeType.h"

AView::AView(BMessage* settings)
	: BView(BRect(0, 0, 0, 0), "AView", B_FOLLOW_LEFT_RIGHT, B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW),
	  fSettings(settings != nullptr ? new BMessage(*settings) : nullptr)
{
	InitColors();
}

AView::AView()
	: BView(BRect(0, 0, 0, 0), "AView", B_FOLLOW_LEFT_RIGHT, B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW)
{
	InitColors();
}

void AView::InitColors()
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	// With B_OP_OVER the icon's transparent pixels are skipped, so the stripe and the panel show
	// through them.
	SetDrawingMode(B_OP_OVER);
}

AView::~AView()
{
	// Children that are still attached are deleted by BView; detach ours first so that
	// each is deleted exactly once.
	if (fButton != nullptr) {
		fButton->RemoveSelf();
		delete fButton;
	}
	if (fTitle != nullptr) {
		fTitle->RemoveSelf();
		delete fTitle;
	}
	delete fSettings;
	delete fIcon;
}

bool AView::LoadIconForMime(const char* mimeType)
{
	BMimeType type(mimeType);
	if (type.InitCheck() != B_OK)
		return false;
	if (fIcon == nullptr)
		fIcon = new BBitmap(BRect(0, 0, 31, 31), B_CMAP8);
	fIconScale = kit::DetailScale();
	if (type.GetIcon(fIcon, B_LARGE_ICON) != B_OK) {
		delete fIcon;
		fIcon = nullptr;
		return false;
	}
	fIconType = mimeType;
	return true;
}

void AView::kit_ScaleChanged()
{
	BView::kit_ScaleChanged();
	if (fIcon != nullptr && kit::DetailScale() > fIconScale) {
		// A copy, because LoadIconForMime assigns to fIconType while it still uses its argument.
		const std::string type = fIconType;
		LoadIconForMime(type.c_str());
		Invalidate();
	}
}

void AView::Draw(BRect)
{
	SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));
	// Coordinates are inclusive: the stripe covers 33 columns, x 0 to 32, and the icon's first 17
	// columns lie on it.
	FillRect(BRect(0, 0, 32, Bounds().bottom), B_SOLID_HIGH);
	if (fIcon != nullptr)
		DrawBitmap(fIcon, BPoint(16, 8));
}

void AView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = float(fPreferredWidth);
	if (height != nullptr)
		*height = float(fPreferredHeight);
}

void AView::ResizeToPreferred()
{
	ResizeTo(float(fPreferredWidth), float(fPreferredHeight));
}
