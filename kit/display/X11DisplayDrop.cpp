// The X11 display's drop target: XDND (version 5) drops of text/uri-list local files. Every
// question to the server (the source's type list, the dropped list, where the point lies
// in the window) is asked without waiting: its answer comes back through the loop.
#include <algorithm>
#include <string>
#include <vector>

#include "kit/display/X11DisplayShared.h"
#include "kit/storage/UriList.h"

namespace kit {

using x11::kXdndVersion;
using x11::Reply;

namespace {

// The dropped list is read in pieces of 64 KiB; a list larger than 16 MiB is refused.
constexpr uint32 kDropPieceWords = 16384;
constexpr size_t kMostDropBytes = 16u << 20;

}  // namespace

void X11Display::ResetDrag(Window& w)
{
	w.dragSource = 0;
	w.dragType = XCB_ATOM_NONE;
	w.dropPending = false;
	w.typesPending = false;
	w.deferred.clear();
	w.dropText.clear();
	w.dragGeneration++;
}

void X11Display::OnXdnd(const std::shared_ptr<Window>& window,
	const xcb_client_message_event_t& message)
{
	Window& w = *window;
	const uint32* data = message.data.data32;
	xcb_connection_t* c = fConnection.get();
	const Atoms& a = *fAtoms;
	if (message.type == a.xdndEnter) {
		ResetDrag(w);
		if ((data[1] >> 24) > kXdndVersion)
			return;  // a newer protocol than ours: stay silent, as the protocol asks
		w.dragSource = data[0];
		if (!w.acceptsDrops)
			return;  // every position and the drop are answered as refused
		if (data[1] & 1) {
			// More than three types: the list is a property of the source. Until it is
			// read, the source's further messages wait in their order.
			w.typesPending = true;
			uint32 generation = w.dragGeneration;
			AwaitReply(xcb_get_property(c, 0, w.dragSource, a.xdndTypeList, XCB_ATOM_ATOM, 0, 1024)
						   .sequence,
				[this, window, generation](void* raw) {
					Reply<xcb_get_property_reply_t> reply(
						static_cast<xcb_get_property_reply_t*>(raw));
					Window& w = *window;
					if (w.dragGeneration != generation)
						return;  // that drag is over
					std::vector<xcb_atom_t> types;
					if (reply && reply->format == 32) {
						auto* list =
							static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.ptr.get()));
						types.assign(list,
							list + xcb_get_property_value_length(reply.ptr.get()) / 4);
					}
					ChooseDragType(w, types);
					w.typesPending = false;
					std::vector<xcb_client_message_event_t> deferred;
					deferred.swap(w.deferred);
					for (const xcb_client_message_event_t& message : deferred)
						OnXdnd(window, message);
				});
			return;
		}
		ChooseDragType(w, std::vector<xcb_atom_t>(data + 2, data + 5));
		return;
	}
	// Every other message must come from the source that entered.
	if (w.dragSource == 0 || data[0] != w.dragSource) {
		if (message.type == a.xdndDrop && data[0] != 0) {
			// A drop without its drag: answered, so that the source does not wait.
			SendClientMessage(data[0], a.xdndFinished, {w.xid, 0, XCB_ATOM_NONE, 0, 0});
		}
		return;
	}
	if (w.typesPending) {
		// Only the latest of the positions waiting matters.
		if (message.type == a.xdndPosition && !w.deferred.empty()
			&& w.deferred.back().type == a.xdndPosition)
			w.deferred.back() = message;
		else
			w.deferred.push_back(message);
		return;
	}
	if (message.type == a.xdndPosition) {
		w.dragRoot = data[2];
		bool accept = w.dragType != XCB_ATOM_NONE;
		// Bit 1: keep sending positions, the whole window accepts alike.
		SendClientMessage(w.dragSource, a.xdndStatus,
			{w.xid, accept ? 3u : 2u, 0, 0, accept ? a.xdndActionCopy : uint32(XCB_ATOM_NONE)});
	} else if (message.type == a.xdndLeave) {
		ResetDrag(w);
	} else if (message.type == a.xdndDrop) {
		if (w.dragType == XCB_ATOM_NONE || w.dropPending) {
			FinishDrop(w, false);
			return;
		}
		w.dropPending = true;
		w.dropTime = data[2];
		xcb_convert_selection(c, w.xid, a.xdndSelection, w.dragType, a.dropProperty, w.dropTime);
	}
}

void X11Display::ChooseDragType(Window& w, const std::vector<xcb_atom_t>& types)
{
	const Atoms& a = *fAtoms;
	if (std::find(types.begin(), types.end(), a.uriList) != types.end())
		w.dragType = a.uriList;
	else if (std::find(types.begin(), types.end(), a.xUriList) != types.end())
		w.dragType = a.xUriList;
	else
		w.dragType = XCB_ATOM_NONE;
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
	if (notify->property == XCB_ATOM_NONE) {
		FinishDrop(*window, false);
		return;
	}
	window->dropText.clear();
	ReadDropPiece(window, window->dragGeneration, notify->property, 0);
}

void X11Display::ReadDropPiece(const std::shared_ptr<Window>& window, uint32 generation,
	xcb_atom_t property, uint32 offset)
{
	xcb_connection_t* c = fConnection.get();
	AwaitReply(xcb_get_property(c, 0, window->xid, property, XCB_GET_PROPERTY_TYPE_ANY, offset / 4,
				   kDropPieceWords)
				   .sequence,
		[this, window, generation, property, offset](void* raw) {
			Reply<xcb_get_property_reply_t> reply(static_cast<xcb_get_property_reply_t*>(raw));
			Window& w = *window;
			if (w.dragGeneration != generation || !w.dropPending)
				return;
			xcb_connection_t* c = fConnection.get();
			bool ok = reply && reply->format == 8 && reply->type != XCB_ATOM_NONE;
			bool more = false;
			if (ok) {
				int length = xcb_get_property_value_length(reply.ptr.get());
				w.dropText.append(static_cast<const char*>(xcb_get_property_value(reply.ptr.get())),
					size_t(length));
				more = reply->bytes_after != 0;
				if (more && w.dropText.size() > kMostDropBytes)
					ok = more = false;
				if (more) {
					ReadDropPiece(window, generation, property, offset + uint32(length));
					return;
				}
			}
			xcb_delete_property(c, w.xid, property);
			std::vector<std::string> paths;
			if (ok)
				paths = ParseFileUriList(w.dropText, fHostname);
			w.dropText.clear();
			if (paths.empty()) {
				FinishDrop(w, false);
				return;
			}
			DeliverDrop(window, generation, std::move(paths));
		});
}

void X11Display::DeliverDrop(const std::shared_ptr<Window>& window, uint32 generation,
	std::vector<std::string> paths)
{
	xcb_connection_t* c = fConnection.get();
	int16 rootX = int16(window->dragRoot >> 16), rootY = int16(window->dragRoot & 0xffff);
	AwaitReply(xcb_translate_coordinates(c, fScreen->root, window->xid, rootX, rootY).sequence,
		[this, window, generation, rootX, rootY, paths = std::move(paths)](void* raw) mutable {
			Reply<xcb_translate_coordinates_reply_t> reply(
				static_cast<xcb_translate_coordinates_reply_t*>(raw));
			if (window->dragGeneration != generation || !window->dropPending)
				return;
			int32 scale = CurrentScale();
			BPoint screen(x11::ToLogical(rootX, scale), x11::ToLogical(rootY, scale));
			BPoint where = screen;
			if (reply)
				where = BPoint(x11::ToLogical(reply->dst_x, scale),
					x11::ToLogical(reply->dst_y, scale));
			FinishDrop(*window, true);
			Deliver(window,
				[&](WindowEventSink& sink) { sink.Dropped(std::move(paths), where, screen); });
		});
}

}  // namespace kit
