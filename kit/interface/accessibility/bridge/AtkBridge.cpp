// The accessibility module: serves the windows' pictures on the accessibility bus through
// ATK objects that atk-bridge exports. Each published picture is compared with the last
// one of its window, and only what changed is told: objects come and go, names, texts,
// states, bounds and values change, the focus moves.
// The focus tracker is ATK's old road to the bus's "focus:" event, which screen readers
// still listen to beside the focused state.
#define ATK_DISABLE_DEPRECATION_WARNINGS
#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "kit/interface/accessibility/AccessibilityBridge.h"
#include "kit/interface/accessibility/bridge/AtkNodeObject.h"
#include "kit/interface/accessibility/bridge/AtkToolkit.h"

namespace kit::accessibility::atk {

namespace {

// Queued when a window is gone; its token is all that is needed to find the objects.
struct Forgotten {
	int32 token;
};
using Change = std::variant<WindowSnapshot, Forgotten>;

// Both kinds of change carry a window token, so get<Forgotten> cannot throw once the snapshot case
// is ruled out.
int32 TokenOfChange(const Change& change)
{
	if (const auto* snapshot = std::get_if<WindowSnapshot>(&change))
		return snapshot->token;
	return std::get<Forgotten>(change).token;
}

bool SameBounds(const ObjectData& data, int32 x, int32 y, int32 width, int32 height)
{
	return data.x == x && data.y == y && data.width == width && data.height == height;
}

// Publish, Forget and Quit only touch the queue or the quit flag and wake the main context; the
// rest of the work happens in Run's thread. fObjects holds one reference for each window and view
// object, dropped by Retire, while the children and parent links are plain pointers that have to
// be cleared or replaced in step with it.
class AtkBridge final : public Bridge, public ObjectDirectory {
public:
	AtkBridge(BridgeHost* host, const char* applicationName)
		: fHost(host), fContext(g_main_context_default())
	{
		// The root is kept out of fObjects, so Find never returns it and Retire cannot release it.
		fRoot = NewObject(Kind::kApplication, 0, this);
		fRoot->role = ATK_ROLE_APPLICATION;
		fRoot->name = g_strdup(applicationName);
	}

	~AtkBridge() override
	{
		// Run has let every object go; only the application's remains.
		g_object_unref(fRoot);
	}

	bool Start()
	{
		// The toolkit must know the root first, because the adaptor asks ATK for it while it
		// starts.
		InstallToolkit(fRoot);
		return atk_bridge_adaptor_init(nullptr, nullptr) == 0;
	}

	void Publish(WindowSnapshot snapshot) override { Queue(Change(std::move(snapshot))); }

	void Forget(int32 windowToken) override { Queue(Change(Forgotten{windowToken})); }

	// Each round waits for bus traffic or a wakeup, then applies what was queued.
	void Run() override
	{
		g_main_context_acquire(fContext);
		while (!fQuit.load()) {
			// Blocks until there is something to do. A wakeup sent before the wait begins is not
			// lost: GLib then returns at once.
			g_main_context_iteration(fContext, TRUE);
			ApplyQueued();
		}
		// Loops over a copy, since ForgetWindow erases from the root's list. The adaptor is shut
		// down only afterwards, so the last removals can still be told.
		for (AtkObject* window : std::vector<AtkObject*>(DataOf(fRoot).children))
			ForgetWindow(DataOf(window).token);
		atk_bridge_adaptor_cleanup();
		g_main_context_release(fContext);
	}

	void Quit() override
	{
		// The flag is set before the wakeup; the other way round, the loop could wake, see false
		// and go back to waiting.
		fQuit.store(true);
		g_main_context_wakeup(fContext);
	}

	// Takes no lock, so it belongs to the module's thread. An unknown token, or the 0 that stands
	// for no focus, gives null.
	AtkObject* Find(int32 token) const override
	{
		auto found = fObjects.find(token);
		return found == fObjects.end() ? nullptr : found->second;
	}

	BridgeHost* Host() const override { return fHost; }

private:
	// Any thread. A window's later picture replaces one still queued.
	void Queue(Change change)
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			// Read now, because change may be moved away below.
			int32 token = TokenOfChange(change);
			bool replaced = false;
			if (std::holds_alternative<WindowSnapshot>(change)) {
				// The newer picture takes the old one's place in the queue: with A1, B1 waiting,
				// publishing A2 leaves A2, B1. Skipping A1 loses nothing, as a picture is complete
				// and is compared with what was last applied.
				for (Change& queued : fQueue) {
					if (std::holds_alternative<WindowSnapshot>(queued)
						&& TokenOfChange(queued) == token) {
						queued = std::move(change);
						replaced = true;
						break;
					}
				}
			}
			if (!replaced)
				fQueue.push_back(std::move(change));
		}
		// Done after the lock is released, so the woken thread does not run straight into it.
		g_main_context_wakeup(fContext);
	}

	void ApplyQueued()
	{
		// The queue is swapped out under the lock and applied without it, so publishing windows do
		// not wait while signals go out.
		std::deque<Change> changes;
		{
			std::lock_guard<std::mutex> guard(fLock);
			changes.swap(fQueue);
		}
		for (const Change& change : changes) {
			if (const auto* snapshot = std::get_if<WindowSnapshot>(&change))
				Apply(*snapshot);
			else
				ForgetWindow(std::get<Forgotten>(change).token);
		}
	}

	// Windows ----------------------------------------------------------------------------

	void Apply(const WindowSnapshot& snapshot)
	{
		// A hidden window is treated as gone; when it is shown again it gets new objects.
		if (!snapshot.shown) {
			ForgetWindow(snapshot.token);
			return;
		}
		AtkObject* window = Find(snapshot.token);
		bool created = window == nullptr;
		if (created) {
			window = NewObject(Kind::kWindow, kComponentInterface | kWindowInterface, this);
			fObjects.emplace(snapshot.token, window);
			ObjectData& data = DataOf(window);
			data.token = data.windowToken = snapshot.token;
			data.parent = fRoot;
		}
		// Must be read before UpdateWindow overwrites the states.
		bool wasActive = (DataOf(window).states & kActive) != 0;
		UpdateWindow(window, snapshot, created);

		// Build collects the tokens of all nodes in the picture here; view objects of this window
		// that are missing from it are retired below.
		std::unordered_set<int32> seen;
		std::vector<AtkObject*> children = Build(window, snapshot.children, snapshot.token, seen);
		// For a new window the children are set silently, as readers do not know the window yet.
		SetChildren(window, std::move(children), !created);
		// Whatever of this window was not in the picture has gone.
		std::vector<int32> gone;
		// Tokens are collected first because Retire erases from fObjects, which must not happen
		// during this loop.
		for (const auto& [token, object] : fObjects) {
			const ObjectData& data = DataOf(object);
			if (data.kind == Kind::kView && data.windowToken == snapshot.token
				&& seen.count(token) == 0)
				gone.push_back(token);
		}
		for (int32 token : gone)
			Retire(token);

		if (created) {
			// Comes after the whole tree is built, so a reader that follows the event finds the
			// window complete.
			AddChild(fRoot, window);
			g_signal_emit_by_name(window, "create");
		}
		bool active = (snapshot.states & kActive) != 0;
		// The second half makes sure that a window that is active from the start says so.
		if (active != wasActive || (created && active))
			g_signal_emit_by_name(window, active ? "activate" : "deactivate");

		// A window not seen before starts at 0 here, so a first picture without focus tells
		// nothing. The new token is stored even when it is 0, so the return of the same focus
		// later is told again.
		int32& lastFocus = fFocus[snapshot.token];
		if (snapshot.focus != lastFocus) {
			lastFocus = snapshot.focus;
			if (AtkObject* focus = Find(snapshot.focus))
				atk_focus_tracker_notify(focus);
		}
	}

	void UpdateWindow(AtkObject* window, const WindowSnapshot& snapshot, bool created)
	{
		ObjectData& data = DataOf(window);
		SetRole(window, AtkRoleOf(snapshot.role), created);
		SetName(window, snapshot.name, created);
		// The old bits and bounds have to be taken before the assignments below overwrite what
		// they are computed from.
		uint64 before = StateBitsOf(window);
		bool moved = !SameBounds(data, snapshot.x, snapshot.y, snapshot.width, snapshot.height);
		data.role = snapshot.role;
		data.states = snapshot.states;
		data.x = snapshot.x;
		data.y = snapshot.y;
		data.width = snapshot.width;
		data.height = snapshot.height;
		if (!created) {
			TellStates(window, before);
			if (moved)
				TellBounds(window);
		}
	}

	void ForgetWindow(int32 token)
	{
		AtkObject* window = Find(token);
		if (window == nullptr)
			return;
		// The window leaves the root and reports its end while its object is still alive; the
		// references are dropped after that.
		RemoveChild(fRoot, window);
		g_signal_emit_by_name(window, "destroy");
		std::vector<int32> tokens;
		for (const auto& [each, object] : fObjects) {
			// This finds the window as well, because its windowToken is its own token.
			if (DataOf(object).windowToken == token)
				tokens.push_back(each);
		}
		for (int32 each : tokens)
			Retire(each);
		// Without this, a window shown again with the same focus would not tell it.
		fFocus.erase(token);
	}

	// Views --------------------------------------------------------------------------------

	std::vector<AtkObject*> Build(AtkObject* parent, const std::vector<Node>& nodes,
		int32 windowToken, std::unordered_set<int32>& seen)
	{
		std::vector<AtkObject*> result;
		for (const Node& node : nodes) {
			uint32 interfaces = InterfacesFor(node);
			AtkObject* object = Find(node.token);
			// The interfaces are given when an object is made, so a node that needs others gets a
			// new object under the same token.
			if (object != nullptr && DataOf(object).interfaces != interfaces) {
				// It became something else: screen readers see the old one go.
				if (AtkObject* oldParent = DataOf(object).parent)
					RemoveChild(oldParent, object);
				// This clears only the old object's links; its children stay in fObjects and are
				// attached to the new object by the recursion below.
				Retire(node.token);
				object = nullptr;
			}
			bool created = object == nullptr;
			if (created) {
				object = NewObject(Kind::kView, interfaces, this);
				fObjects.emplace(node.token, object);
				DataOf(object).token = node.token;
				DataOf(object).windowToken = windowToken;
			}
			// Set each time, since a kept object may have moved to another parent. It also has to
			// precede Update, whose search for a live part climbs the parents.
			DataOf(object).parent = parent;
			Update(object, node, created);
			seen.insert(node.token);
			std::vector<AtkObject*> children = Build(object, node.children, windowToken, seen);
			// Only an object that existed before tells its changes; a new one becomes known
			// through its parent.
			SetChildren(object, std::move(children), !created);
			result.push_back(object);
		}
		return result;
	}

	void Update(AtkObject* object, const Node& node, bool created)
	{
		ObjectData& data = DataOf(object);
		// Copied because SetName below replaces the string.
		std::string oldText = object->name != nullptr ? object->name : "";
		SetRole(object, AtkRoleOf(node.role), created);
		SetName(object, node.name, created);
		if (created) {
			// Written straight into the field, since ATK's setter would announce a change on an
			// object nobody knows yet.
			object->description = g_strdup(node.description.c_str());
		} else if (node.description
			!= (object->description != nullptr ? object->description : "")) {
			atk_object_set_description(object, node.description.c_str());
		}
		// Old states, bounds and value are compared before the fields below are overwritten; the
		// signals go out only when all fields are new, so a reader that asks back gets the current
		// picture.
		uint64 before = StateBitsOf(object);
		bool moved = !SameBounds(data, node.x, node.y, node.width, node.height);
		bool valueChanged = node.hasValue
			&& (node.value != data.value || node.minimum != data.minimum
				|| node.maximum != data.maximum);
		data.role = node.role;
		data.states = node.states;
		data.x = node.x;
		data.y = node.y;
		data.width = node.width;
		data.height = node.height;
		data.actions = node.actions;
		data.hasValue = node.hasValue;
		data.value = node.value;
		data.minimum = node.minimum;
		data.maximum = node.maximum;
		data.labelledBy = node.labelledBy;
		data.group = node.group;
		data.live = node.live;
		if (created)
			return;
		// For a label the name is also its text, so a change is told in both ways.
		if (node.role == Role::kLabel && node.name != oldText)
			TellText(object, oldText, node.name);
		TellStates(object, before);
		if (moved)
			TellBounds(object);
		if (valueChanged)
			g_object_notify(G_OBJECT(object), "accessible-value");
	}

	// Changes --------------------------------------------------------------------------------

	void SetRole(AtkObject* object, AtkRole role, bool quietly)
	{
		// A quiet change writes the field without a signal, for objects that are still being
		// built.
		if (quietly)
			object->role = role;
		else if (object->role != role)
			atk_object_set_role(object, role);
	}

	void SetName(AtkObject* object, const std::string& name, bool quietly)
	{
		if (quietly) {
			// The object owns its name as a GLib string, so the old one is freed and the new one
			// is a copy.
			g_free(object->name);
			object->name = g_strdup(name.c_str());
		} else if (name != (object->name != nullptr ? object->name : "")) {
			atk_object_set_name(object, name.c_str());
		}
	}

	void TellStates(AtkObject* object, uint64 before)
	{
		uint64 after = StateBitsOf(object);
		// Tells only the bits that differ: with bits 3 and 5 set before and 3 and 6 after, 5 is
		// told as off, 6 as on and 3 not at all.
		for (int state = 0; state < 64; state++) {
			uint64 bit = uint64(1) << state;
			if ((before & bit) != (after & bit))
				atk_object_notify_state_change(object, AtkStateType(state), (after & bit) != 0);
		}
	}

	void TellBounds(AtkObject* object)
	{
		AtkRectangle box = ScreenBoundsOf(object);
		// The signal is delivered before this call returns, so a pointer to the local box is
		// enough.
		g_signal_emit_by_name(object, "bounds-changed", &box);
	}

	// A label's new text replaces the old; inside a live part of a window it is also
	// announced, as a job that finishes or fails must be heard without moving there.
	void TellText(AtkObject* object, const std::string& before, const std::string& after)
	{
		// ATK counts characters, not bytes: "Grüße" has 7 bytes in UTF-8 but a length of 5.
		gint oldLength = gint(g_utf8_strlen(before.c_str(), -1));
		gint newLength = gint(g_utf8_strlen(after.c_str(), -1));
		// The removal comes before the insertion, both at offset 0. An empty text sends no signal
		// for its side.
		if (oldLength > 0)
			g_signal_emit_by_name(object, "text-remove", 0, oldLength, before.c_str());
		if (newLength > 0)
			g_signal_emit_by_name(object, "text-insert", 0, newLength, after.c_str());
		if (newLength > 0 && InLivePart(object))
			g_signal_emit_by_name(object, "announcement", after.c_str());
	}

	bool InLivePart(AtkObject* object) const
	{
		// Starts at the object itself, so a live label counts without a live ancestor.
		for (AtkObject* each = object; each != nullptr; each = DataOf(each).parent) {
			if (DataOf(each).live)
				return true;
		}
		return false;
	}

	// Children -----------------------------------------------------------------------------

	void AddChild(AtkObject* parent, AtkObject* child)
	{
		auto& children = DataOf(parent).children;
		children.push_back(child);
		// The index is that of the child just appended, so the signal comes after push_back.
		g_signal_emit_by_name(parent, "children-changed::add", guint(children.size() - 1), child);
	}

	void RemoveChild(AtkObject* parent, AtkObject* child)
	{
		auto& children = DataOf(parent).children;
		// If the child is not in the list, nothing is changed and nothing told.
		for (size_t i = 0; i < children.size(); i++) {
			if (children[i] == child) {
				children.erase(children.begin() + long(i));
				g_signal_emit_by_name(parent, "children-changed::remove", guint(i), child);
				return;
			}
		}
	}

	// Turns parent's children into wanted, telling each removal and addition when asked.
	void SetChildren(AtkObject* parent, std::vector<AtkObject*> wanted, bool tell)
	{
		auto& children = DataOf(parent).children;
		if (!tell) {
			children = std::move(wanted);
			return;
		}
		// Goes backwards, so an erased entry does not shift those still to be looked at, and each
		// index told is right at that moment.
		for (size_t i = children.size(); i-- > 0;) {
			if (std::find(wanted.begin(), wanted.end(), children[i]) == wanted.end()) {
				AtkObject* child = children[i];
				children.erase(children.begin() + long(i));
				g_signal_emit_by_name(parent, "children-changed::remove", guint(i), child);
			}
		}
		// After step i the first i + 1 places match wanted. From A, B, C to C, A, B: C is removed
		// at 2 and added at 0, and then A and B already fit, so one move costs two signals.
		for (size_t i = 0; i < wanted.size(); i++) {
			if (i < children.size() && children[i] == wanted[i])
				continue;
			auto found = std::find(children.begin(), children.end(), wanted[i]);
			if (found != children.end()) {
				guint at = guint(found - children.begin());
				children.erase(found);
				g_signal_emit_by_name(parent, "children-changed::remove", at, wanted[i]);
			}
			// The i places before this one are already filled, so the position is never past the
			// end of the list.
			children.insert(children.begin() + long(i), wanted[i]);
			g_signal_emit_by_name(parent, "children-changed::add", guint(i), wanted[i]);
		}
	}

	// The object has gone for good: screen readers are told it is defunct.
	void Retire(int32 token)
	{
		auto found = fObjects.find(token);
		if (found == fObjects.end())
			return;
		AtkObject* object = found->second;
		// Erased before the signal goes out, so Find no longer hands out an object that is on its
		// way out.
		fObjects.erase(found);
		ObjectData& data = DataOf(object);
		// Others may hold references and keep the object alive past this call; with its links
		// cleared it leads to no other object.
		data.defunct = true;
		data.children.clear();
		data.parent = nullptr;
		atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
		// Gives up the reference held for fObjects; the object is freed once nobody else holds
		// one.
		g_object_unref(object);
	}

	BridgeHost* fHost;
	GMainContext* fContext;
	AtkObject* fRoot = nullptr;
	std::unordered_map<int32, AtkObject*> fObjects;
	std::unordered_map<int32, int32> fFocus;  // window: its focused node last told
	std::atomic<bool> fQuit{false};
	// Guards fQueue alone; the objects and fFocus need no lock, as only Run's thread uses them.
	std::mutex fLock;
	std::deque<Change> fQueue;
};

}  // namespace

}  // namespace kit::accessibility::atk

// The unmangled, visible name must stay equal to kCreateBridgeSymbol, the string by which the kit
// finds it.
extern "C" __attribute__((visibility("default"))) kit::accessibility::Bridge*
kit_CreateAccessibilityBridge(kit::accessibility::BridgeHost* host, const char* applicationName)
{
	auto bridge = std::make_unique<kit::accessibility::atk::AtkBridge>(host, applicationName);
	// On failure the unique_ptr deletes the bridge, and with it the root object.
	if (!bridge->Start())
		return nullptr;
	// From here on the caller owns the bridge.
	return bridge.release();
}
