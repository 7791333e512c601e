// The X11 display's drop target: XDND (version 5) drops of text/uri-list local files.
#include <algorithm>
#include <string>
#include <vector>

#include "kit/display/UriList.h"
#include "kit/display/X11DisplayShared.h"

namespace kit {

using x11::Reply;
using x11::kXdndVersion;

void X11Display::ResetDrag(Window& w)
{
	w.dragSource = 0;
	w.dragType = XCB_ATOM_NONE;
	w.dropPending = false;
}

void X11Display::OnXdnd(Window& w, const xcb_client_message_event_t& message)
{
	const uint32* data = message.data.data32;
	xcb_connection_t* c = fConnection.get();
	const Atoms& a = *fAtoms;
	if (message.type == a.xdndEnter) {
		ResetDrag(w);
		if ((data[1] >> 24) > kXdndVersion)
			return;  // a newer protocol than ours: stay silent, as the protocol asks
		w.dragSource = data[0];
		std::vector<xcb_atom_t> types(data + 2, data + 5);
		if (data[1] & 1) {
			Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
				xcb_get_property(c, 0, w.dragSource, a.xdndTypeList, XCB_ATOM_ATOM, 0, 1024),
				nullptr));
			if (reply && reply->format == 32) {
				auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.ptr.get()));
				types.assign(list, list + xcb_get_property_value_length(reply.ptr.get()) / 4);
			}
		}
		if (std::find(types.begin(), types.end(), a.uriList) != types.end())
			w.dragType = a.uriList;
		else if (std::find(types.begin(), types.end(), a.xUriList) != types.end())
			w.dragType = a.xUriList;
		return;
	}
	// Every other message must come from the source that entered.
	if (w.dragSource == 0 || data[0] != w.dragSource)
		return;
	if (message.type == a.xdndPosition) {
		w.dragRoot = data[2];
		bool accept = w.dragType != XCB_ATOM_NONE;
		// Bit 1: keep sending positions, the whole window accepts alike.
		SendClientMessage(w.dragSource, a.xdndStatus,
			{w.xid, accept ? 3u : 2u, 0, 0, accept ? a.xdndActionCopy : uint32(XCB_ATOM_NONE)});
	} else if (message.type == a.xdndLeave) {
		ResetDrag(w);
	} else if (message.type == a.xdndDrop) {
		if (w.dragType == XCB_ATOM_NONE) {
			FinishDrop(w, false);
			return;
		}
		w.dropPending = true;
		w.dropTime = data[2];
		xcb_convert_selection(c, w.xid, a.xdndSelection, w.dragType, a.dropProperty,
			w.dropTime);
	}
}

void X11Display::FinishDrop(Window& w, bool accepted)
{
	if (w.dragSource != 0) {
		SendClientMessage(w.dragSource, fAtoms->xdndFinished,
			{w.xid, accepted ? 1u : 0u, accepted ? fAtoms->xdndActionCopy : uint32(XCB_ATOM_NONE),
				0, 0});
	}
	ResetDrag(w);
}

void X11Display::OnSelectionNotify(const xcb_generic_event_t* event)
{
	auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(notify->requestor);
	if (!window || !window->dropPending || notify->selection != fAtoms->xdndSelection)
		return;
	Window& w = *window;
	if (notify->property == XCB_ATOM_NONE) {
		FinishDrop(w, false);
		return;
	}
	xcb_connection_t* c = fConnection.get();
	std::string text;
	bool ok = true;
	// Read in pieces of 64 KiB; a list larger than 16 MiB is refused.
	for (uint32 offset = 0; ok;) {
		Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
			xcb_get_property(c, 0, w.xid, notify->property, XCB_GET_PROPERTY_TYPE_ANY,
				offset / 4, 16384), nullptr));
		if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) {
			ok = false;
			break;
		}
		int length = xcb_get_property_value_length(reply.ptr.get());
		text.append(static_cast<const char*>(xcb_get_property_value(reply.ptr.get())),
			size_t(length));
		offset += uint32(length);
		if (reply->bytes_after == 0)
			break;
		if (text.size() > (16u << 20))
			ok = false;
	}
	xcb_delete_property(c, w.xid, notify->property);
	std::vector<std::string> paths;
	if (ok)
		paths = ParseFileUriList(text, fHostname);
	if (paths.empty()) {
		FinishDrop(w, false);
		return;
	}
	int16 rootX = int16(w.dragRoot >> 16), rootY = int16(w.dragRoot & 0xffff);
	BPoint screen(rootX, rootY);
	BPoint where = screen;
	Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(c,
		xcb_translate_coordinates(c, fScreen->root, w.xid, rootX, rootY), nullptr));
	if (reply)
		where = BPoint(reply->dst_x, reply->dst_y);
	FinishDrop(w, true);
	Deliver(window, [&](WindowEventSink& sink) { sink.Dropped(std::move(paths), where, screen); });
}

}  // namespace kit
