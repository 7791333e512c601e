// The X11 display following what the desktop says of its scale: Xft.dpi in the root's
// resource manager, and an XSETTINGS manager's Xft/DPI and Gdk/WindowScalingFactor, read
// when the display opens and again whenever either changes or the manager comes or goes.
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/display/DesktopScale.h"
#include "kit/display/X11Display.h"
#include "kit/display/X11DisplayShared.h"

namespace kit {

using x11::Reply;

namespace {

constexpr uint32 kMostSettingsWords = 1 << 18;

}  // namespace

void X11Display::StoreResources(void* raw)
{
	Reply<xcb_get_property_reply_t> reply(static_cast<xcb_get_property_reply_t*>(raw));
	std::string resources;
	if (reply && reply->format == 8) {
		resources.assign(static_cast<const char*>(xcb_get_property_value(reply.ptr.get())),
			size_t(xcb_get_property_value_length(reply.ptr.get())));
	}
	fResourceDpi = XftDpi(resources);
}

void X11Display::StoreXSettings(void* raw)
{
	Reply<xcb_get_property_reply_t> reply(static_cast<xcb_get_property_reply_t*>(raw));
	// A manager that went away answers with an error; a malformed list counts as none.
	fXSettings.clear();
	if (reply && reply->format == 8 && reply->bytes_after == 0) {
		const std::string_view bytes(static_cast<const char*>(
										 xcb_get_property_value(reply.ptr.get())),
			size_t(xcb_get_property_value_length(reply.ptr.get())));
		ParseXSettings(bytes, &fXSettings);
	}
	PublishXSettings();
}

void X11Display::PublishXSettings()
{
	std::string name = XSettingString(fXSettings, "Net/IconThemeName");
	std::lock_guard<std::mutex> lock(fLock);
	fIconThemeName = std::move(name);
}

std::optional<std::string> X11Display::DesktopIconThemeName()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fIconThemeName;
}

void X11Display::WatchSettingsManager(xcb_window_t manager)
{
	fSettingsManager = manager;
	// Asked before its settings are read, so that no change falls between.
	uint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(fConnection.get(), manager, XCB_CW_EVENT_MASK, &events);
}

xcb_get_property_cookie_t X11Display::ReadXSettingsRequest()
{
	return xcb_get_property(fConnection.get(), 0, fSettingsManager, fAtoms->xsettingsSettings,
		fAtoms->xsettingsSettings, 0, kMostSettingsWords);
}

void X11Display::ReadXSettings()
{
	const xcb_window_t manager = fSettingsManager;
	AwaitReply(ReadXSettingsRequest().sequence, [this, manager](void* reply) {
		if (manager != fSettingsManager) {
			// A newer manager's settings are on their way.
			std::free(reply);
			return;
		}
		StoreXSettings(reply);
		ApplyScale(DesktopScaleNow());
	});
}

DisplayScale X11Display::DesktopScaleNow()
{
	// The manager speaks for the desktop where it runs; the resource manager otherwise.
	const double managerDpi = XSettingsDpi(fXSettings);
	return ScaleForDesktop(managerDpi > 0 ? managerDpi : fResourceDpi,
		XSettingsWindowScale(fXSettings), std::getenv("GDK_SCALE"), std::getenv("GDK_DPI_SCALE"));
}

void X11Display::OnDestroyNotify(const xcb_generic_event_t* event)
{
	auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
	if (destroyed->window != fSettingsManager || fSettingsManager == XCB_WINDOW_NONE)
		return;
	fSettingsManager = XCB_WINDOW_NONE;
	fXSettings.clear();
	PublishXSettings();
	ApplyScale(DesktopScaleNow());
}

}  // namespace kit
