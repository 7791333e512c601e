// The base of every view in the main window: a darker stripe down the left edge with an
// optional 32 x 32 file-type icon half over it, and a preferred size its subclass sets.
#pragma once

#include <string>

#include "kit/interface/View.h"

class BBitmap;
class BButton;
class BMessage;
class BStringView;

class AView : public BView {
public:
	/// Copies settings into fSettings (a null settings leaves fSettings null).
	explicit AView(BMessage* settings);
	/// A view without a settings copy.
	AView();
	~AView() override;

	/// Loads the large icon of a MIME type into fIcon, reusing the bitmap it has; false
	/// when the string is no MIME type (the old icon stays) or the type has no icon (the
	/// old one is dropped). Does not redraw.
	bool LoadIconForMime(const char* mimeType);

	/// The stripe and the icon; the update rectangle is not used.
	void Draw(BRect updateRect) override;
	/// fPreferredWidth and fPreferredHeight as floats.
	void GetPreferredSize(float* width, float* height) override;
	/// ResizeTo(fPreferredWidth, fPreferredHeight).
	void ResizeToPreferred() override;
	/// Screen readers see a panel named by the title line.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;
	/// Loads the icon again when a screen of a larger scale than it was loaded for shows
	/// it, so that it is drawn from the theme's larger picture.
	void kit_ScaleChanged() override;

	BButton* fButton = nullptr;
	BStringView* fTitle = nullptr;
	BMessage* fSettings = nullptr;
	BBitmap* fIcon = nullptr;
	int32 fPreferredWidth = 0;
	int32 fPreferredHeight = 0;
	int32 fContentLeft = 40;

private:
	void InitColors();

	// The MIME type fIcon was loaded for, and the picture scale it was loaded at.
	std::string fIconType;
	int32 fIconScale = 1;
};
