/*
 * Presents the kit's application, windows and views to ATK as GObjects whose answers come from the
 * ObjectData behind each object. NewObject() asks TypeFor() for a GType that matches an interface
 * mask, and the caller then fills in the rest through DataOf(). Queries read that data directly,
 * while focus and action requests leave through the directory to the BridgeHost. Relations and
 * screen positions are worked out on demand by looking up tokens in the directory. The type caches
 * and the data have no locks, so all of this must stay on one thread.
 */
#include "kit/interface/accessibility/bridge/AtkNodeObject.h"

#include <algorithm>
#include <map>
#include <string>

#include "kit/interface/accessibility/AccessibilityBridge.h"

namespace kit::accessibility::atk {

namespace {

// The instance as GObject allocates it. The AtkObject must stay the first member, because Cast()
// and GObject use one pointer for both. The object owns data, from InstanceInit() to Finalize().
struct KitAccessible {
	AtkObject parent;
	ObjectData* data;
};

GType sBaseType = 0;
// AtkObject's own class, kept by ClassInit() so that Finalize() can chain up to it.
AtkObjectClass* sParentClass = nullptr;

KitAccessible* Cast(gpointer object)
{
	return reinterpret_cast<KitAccessible*>(object);
}

// The cast is unchecked, so an object must come from NewObject(). This goes for stored parents and
// children too.
ObjectData& Data(gpointer object)
{
	return *Cast(object)->data;
}

// AtkObject ------------------------------------------------------------------------------

gint GetChildCount(AtkObject* object)
{
	return gint(Data(object).children.size());
}

// ATK's caller owns what it gets here and will unref it. The list holds plain pointers, so without
// the added reference that unref would take away the module's.
AtkObject* RefChild(AtkObject* object, gint index)
{
	const auto& children = Data(object).children;
	if (index < 0 || size_t(index) >= children.size())
		return nullptr;
	return ATK_OBJECT(g_object_ref(children[size_t(index)]));
}

// Adds no reference, unlike RefChild(): ATK's get_parent lends the pointer.
AtkObject* GetParent(AtkObject* object)
{
	return Data(object).parent;
}

// Searches the list that RefChild() indexes, so the two agree. The answer is -1 both without a
// parent and when the parent doesn't list the object.
gint GetIndexInParent(AtkObject* object)
{
	AtkObject* parent = Data(object).parent;
	if (parent == nullptr)
		return -1;
	const auto& siblings = Data(parent).children;
	auto found = std::find(siblings.begin(), siblings.end(), object);
	return found == siblings.end() ? -1 : gint(found - siblings.begin());
}

AtkStateSet* RefStateSet(AtkObject* object)
{
	AtkStateSet* set = atk_state_set_new();
	uint64 bits = StateBitsOf(object);
	// Bit n stands for AtkStateType n. The limit of 64 keeps the shift within the word however
	// many states ATK defines.
	for (int state = 0; state < ATK_STATE_LAST_DEFINED && state < 64; state++) {
		if ((bits & (uint64(1) << state)) != 0)
			atk_state_set_add_state(set, AtkStateType(state));
	}
	return set;
}

// The nodes of one window under object, in tree order.
void CollectTree(AtkObject* object, std::vector<AtkObject*>& out)
{
	for (AtkObject* child : Data(object).children) {
		out.push_back(child);
		CollectTree(child, out);
	}
}

// Without targets no relation is added at all. The set takes its own reference to the relation, so
// the one from atk_relation_new() is dropped here.
void AddRelation(AtkRelationSet* set, AtkRelationType type, std::vector<AtkObject*> targets)
{
	if (targets.empty())
		return;
	AtkRelation* relation = atk_relation_new(targets.data(), gint(targets.size()), type);
	atk_relation_set_add(set, relation);
	g_object_unref(relation);
}

// Nodes store only the link to their label, so the reverse is found by walking the whole window.
// If a field has labelledBy 7, it reports LABELLED_BY the object with token 7, and that object
// meets the field in its walk and reports LABEL_FOR it. Defunct objects and those that aren't
// views get an empty set, not null.
AtkRelationSet* RefRelationSet(AtkObject* object)
{
	AtkRelationSet* set = atk_relation_set_new();
	const ObjectData& data = Data(object);
	if (data.defunct || data.kind != Kind::kView)
		return set;
	const ObjectDirectory& directory = *data.directory;
	if (data.labelledBy != 0) {
		if (AtkObject* label = directory.Find(data.labelledBy))
			AddRelation(set, ATK_RELATION_LABELLED_BY, {label});
	}
	AtkObject* window = directory.Find(data.windowToken);
	if (window == nullptr)
		return set;
	std::vector<AtkObject*> all;
	CollectTree(window, all);
	std::vector<AtkObject*> labelled;
	std::vector<AtkObject*> members;
	for (AtkObject* other : all) {
		const ObjectData& each = Data(other);
		if (each.labelledBy == data.token)
			labelled.push_back(other);
		// Group 0 means no group; without the first test all ungrouped views would become members
		// of one. The walk also reaches the object itself, which is then listed among its members.
		if (data.group != 0 && each.group == data.group)
			members.push_back(other);
	}
	AddRelation(set, ATK_RELATION_LABEL_FOR, labelled);
	AddRelation(set, ATK_RELATION_MEMBER_OF, members);
	return set;
}

// The list's receiver frees the strings along with it, so even literals are copied. Prepending
// makes a new head, which the caller must keep in place of the old one.
AtkAttributeSet* AddAttribute(AtkAttributeSet* set, const char* name, const char* value)
{
	auto* attribute = g_new(AtkAttribute, 1);
	attribute->name = g_strdup(name);
	attribute->value = g_strdup(value);
	return g_slist_prepend(set, attribute);
}

AtkAttributeSet* GetAttributes(AtkObject* object)
{
	AtkAttributeSet* set = nullptr;
	// Comes from the toolkit function that InstallToolkit() sets.
	set = AddAttribute(set, "toolkit", atk_get_toolkit_name());
	if (Data(object).live) {
		set = AddAttribute(set, "live", "polite");
		set = AddAttribute(set, "container-live", "polite");
	}
	return set;
}

void Finalize(GObject* object)
{
	delete Cast(object)->data;
	Cast(object)->data = nullptr;
	G_OBJECT_CLASS(sParentClass)->finalize(object);
}

// Runs for the base type alone: the types from TypeFor() name no class init and inherit these
// entries. If it ran for them too, sParentClass would become the base class and Finalize() would
// call itself endlessly.
void ClassInit(gpointer klass, gpointer)
{
	sParentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
	G_OBJECT_CLASS(klass)->finalize = Finalize;
	AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
	atk->get_n_children = GetChildCount;
	atk->ref_child = RefChild;
	atk->get_parent = GetParent;
	atk->get_index_in_parent = GetIndexInParent;
	atk->ref_state_set = RefStateSet;
	atk->ref_relation_set = RefRelationSet;
	atk->get_attributes = GetAttributes;
}

// GObject runs this for derived types as well, so Data() works as soon as g_object_new() returns.
void InstanceInit(GTypeInstance* instance, gpointer)
{
	Cast(instance)->data = new ObjectData;
}

// AtkComponent -----------------------------------------------------------------------------

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
	AtkCoordType coordinates)
{
	// Starts on the screen and converts from there. With the window at (100, 50), a parent view at
	// (10, 20) and this view at (15, 30), the screen answer is (115, 80), the window answer (15,
	// 30) and the parent answer (115 - 110, 80 - 70) = (5, 10). A child of the application keeps
	// its screen position.
	AtkRectangle box = ScreenBoundsOf(ATK_OBJECT(component));
	const ObjectData& data = Data(component);
	if (coordinates == ATK_XY_WINDOW) {
		if (data.kind == Kind::kView) {
			box.x = data.x;
			box.y = data.y;
		} else {
			box.x = box.y = 0;
		}
	} else if (coordinates == ATK_XY_PARENT && data.parent != nullptr
		&& Data(data.parent).kind != Kind::kApplication) {
		AtkRectangle parent = ScreenBoundsOf(data.parent);
		box.x -= parent.x;
		box.y -= parent.y;
	}
	if (x != nullptr)
		*x = box.x;
	if (y != nullptr)
		*y = box.y;
	if (width != nullptr)
		*width = box.width;
	if (height != nullptr)
		*height = box.height;
}

// TRUE means that the request was passed to the host, not that the view has the focus.
gboolean GrabFocus(AtkComponent* component)
{
	const ObjectData& data = Data(component);
	if (data.defunct || data.kind != Kind::kView || (data.states & kFocusable) == 0)
		return FALSE;
	data.directory->Host()->PerformAction(data.windowToken, data.token, BridgeHost::kFocusAction);
	return TRUE;
}

AtkLayer GetLayer(AtkComponent* component)
{
	return Data(component).kind == Kind::kWindow ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

// GObject calls this when it sets up a class that carries the interface. Entries not assigned here
// keep what ATK gave them.
void ComponentInit(gpointer iface, gpointer)
{
	auto* component = static_cast<AtkComponentIface*>(iface);
	component->get_extents = GetExtents;
	component->grab_focus = GrabFocus;
	component->get_layer = GetLayer;
}

// AtkAction ---------------------------------------------------------------------------------

gboolean DoAction(AtkAction* action, gint index)
{
	const ObjectData& data = Data(action);
	if (data.defunct || index < 0 || size_t(index) >= data.actions.size()
		|| (data.states & kEnabled) == 0)
		return FALSE;
	// The index goes out unchanged, so data.actions must keep the order in which the host numbers
	// the view's actions.
	data.directory->Host()->PerformAction(data.windowToken, data.token, index);
	return TRUE;
}

gint GetActionCount(AtkAction* action)
{
	return gint(Data(action).actions.size());
}

// The string stays owned by the object's data and is valid only until actions changes.
const gchar* GetActionName(AtkAction* action, gint index)
{
	const auto& actions = Data(action).actions;
	if (index < 0 || size_t(index) >= actions.size())
		return nullptr;
	return actions[size_t(index)].c_str();
}

void ActionInit(gpointer iface, gpointer)
{
	auto* action = static_cast<AtkActionIface*>(iface);
	action->do_action = DoAction;
	action->get_n_actions = GetActionCount;
	action->get_name = GetActionName;
	action->get_localized_name = GetActionName;
}

// AtkText: a label's text, read only -----------------------------------------------------

const char* TextOf(gpointer text)
{
	// The label's text is its accessible name. An unset name reads as empty, as the g_utf8
	// functions need a string.
	const char* name = ATK_OBJECT(text)->name;
	return name != nullptr ? name : "";
}

gchar* GetText(AtkText* text, gint start, gint end)
{
	const char* all = TextOf(text);
	glong count = g_utf8_strlen(all, -1);
	if (end < 0 || end > count)
		end = gint(count);
	if (start < 0)
		start = 0;
	if (start > end)
		start = end;
	return g_utf8_substring(all, start, end);
}

gint GetCharacterCount(AtkText* text)
{
	return gint(g_utf8_strlen(TextOf(text), -1));
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset)
{
	const char* all = TextOf(text);
	// g_utf8_offset_to_pointer() doesn't check its range, so this test must come first.
	if (offset < 0 || offset >= g_utf8_strlen(all, -1))
		return 0;
	return g_utf8_get_char(g_utf8_offset_to_pointer(all, offset));
}

gint GetCaretOffset(AtkText*)
{
	return 0;
}

// A label is one line: every unit but a character is the whole text.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
	gint* end)
{
	// For five characters, offset 2 gives the range 2 to 3, while offset 7 is clamped to 5 to 5
	// and yields an empty string.
	gint count = GetCharacterCount(text);
	if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
		*start = std::clamp(offset, 0, count);
		*end = std::min(*start + 1, count);
	} else {
		*start = 0;
		*end = count;
	}
	return GetText(text, *start, *end);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
	return GetStringAtOffset(text, offset,
		boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR : ATK_TEXT_GRANULARITY_LINE,
		start, end);
}

void TextInit(gpointer iface, gpointer)
{
	auto* text = static_cast<AtkTextIface*>(iface);
	text->get_text = GetText;
	text->get_character_count = GetCharacterCount;
	text->get_character_at_offset = GetCharacterAtOffset;
	text->get_caret_offset = GetCaretOffset;
	text->get_string_at_offset = GetStringAtOffset;
	text->get_text_at_offset = GetTextAtOffset;
}

// AtkValue ----------------------------------------------------------------------------------

void SetDouble(GValue* value, double number)
{
	// g_value_init() needs a zero-filled value that holds no type yet.
	g_value_init(value, G_TYPE_DOUBLE);
	g_value_set_double(value, number);
}

void GetCurrentValue(AtkValue* value, GValue* out)
{
	SetDouble(out, Data(value).value);
}

void GetMinimumValue(AtkValue* value, GValue* out)
{
	SetDouble(out, Data(value).minimum);
}

void GetMaximumValue(AtkValue* value, GValue* out)
{
	SetDouble(out, Data(value).maximum);
}

void GetValueAndText(AtkValue* value, gdouble* number, gchar** text)
{
	if (number != nullptr)
		*number = Data(value).value;
	if (text != nullptr)
		*text = nullptr;
}

AtkRange* GetRange(AtkValue* value)
{
	return atk_range_new(Data(value).minimum, Data(value).maximum, nullptr);
}

void ValueInit(gpointer iface, gpointer)
{
	auto* value = static_cast<AtkValueIface*>(iface);
	value->get_current_value = GetCurrentValue;
	value->get_minimum_value = GetMinimumValue;
	value->get_maximum_value = GetMaximumValue;
	value->get_value_and_text = GetValueAndText;
	value->get_range = GetRange;
}

// Types ---------------------------------------------------------------------------------------

GType BaseType()
{
	// GObject refuses to register a name twice, so the type is made once and remembered.
	if (sBaseType == 0) {
		sBaseType = g_type_register_static_simple(ATK_TYPE_OBJECT, "KitAccessible",
			sizeof(AtkObjectClass), ClassInit, sizeof(KitAccessible), InstanceInit, GTypeFlags(0));
	}
	return sBaseType;
}

// One type per set of interfaces, made when first needed: a label must not claim to have
// actions, nor a button text.
GType TypeFor(uint32 interfaces)
{
	static std::map<uint32, GType> types;
	auto found = types.find(interfaces);
	if (found != types.end())
		return found->second;
	std::string name = "KitAccessible" + std::to_string(interfaces);
	// Without init functions of its own, the type takes its class entries and its ObjectData from
	// the base. The mask makes the name unique: component and text, 1 | 4, give "KitAccessible5".
	GType type = g_type_register_static_simple(BaseType(), name.c_str(), sizeof(AtkObjectClass),
		nullptr, sizeof(KitAccessible), nullptr, GTypeFlags(0));
	struct {
		uint32 bit;
		GType (*iface)();
		GInterfaceInitFunc init;
	} const table[] = {
		{kComponentInterface, atk_component_get_type, ComponentInit},
		{kActionInterface, atk_action_get_type, ActionInit},
		{kTextInterface, atk_text_get_type, TextInit},
		{kValueInterface, atk_value_get_type, ValueInit},
		{kWindowInterface, atk_window_get_type, nullptr},
	};
	for (const auto& each : table) {
		if ((interfaces & each.bit) != 0) {
			GInterfaceInfo info{each.init, nullptr, nullptr};
			// Interfaces are added before the first g_object_new() of this type sets up its class.
			// AtkWindow gets no init function, as there is nothing to fill in for it here.
			g_type_add_interface_static(type, each.iface(), &info);
		}
	}
	types.emplace(interfaces, type);
	return type;
}

}  // namespace

// The type is fixed at creation, so a node that later needs other interfaces needs a new object.
// Token, parent, bounds and the rest still have their defaults on return.
AtkObject* NewObject(Kind kind, uint32 interfaces, const ObjectDirectory* directory)
{
	auto* object = ATK_OBJECT(g_object_new(TypeFor(interfaces), nullptr));
	ObjectData& data = Data(object);
	data.kind = kind;
	data.interfaces = interfaces;
	data.directory = directory;
	return object;
}

ObjectData& DataOf(AtkObject* object)
{
	return Data(object);
}

uint32 InterfacesFor(const Node& node)
{
	uint32 interfaces = kComponentInterface;
	if (!node.actions.empty())
		interfaces |= kActionInterface;
	if (node.role == Role::kLabel)
		interfaces |= kTextInterface;
	if (node.hasValue)
		interfaces |= kValueInterface;
	return interfaces;
}

AtkRole AtkRoleOf(Role role)
{
	switch (role) {
		case Role::kPanel: return ATK_ROLE_PANEL;
		case Role::kLabel: return ATK_ROLE_LABEL;
		case Role::kPushButton: return ATK_ROLE_PUSH_BUTTON;
		case Role::kToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
		case Role::kCheckBox: return ATK_ROLE_CHECK_BOX;
		case Role::kRadioButton: return ATK_ROLE_RADIO_BUTTON;
		case Role::kProgressBar: return ATK_ROLE_PROGRESS_BAR;
		case Role::kFrame: return ATK_ROLE_FRAME;
		case Role::kDialog: return ATK_ROLE_DIALOG;
		case Role::kAlert: return ATK_ROLE_ALERT;
		case Role::kNone:
		case Role::kFiller: return ATK_ROLE_FILLER;
	}
	return ATK_ROLE_FILLER;
}

// Defunct excludes every other state. The shift is done in 64 bits because ATK_STATE_DEFAULT lies
// beyond bit 31.
uint64 StateBitsOf(AtkObject* object)
{
	const ObjectData& data = Data(object);
	auto bit = [](AtkStateType state) { return uint64(1) << state; };
	if (data.defunct)
		return bit(ATK_STATE_DEFUNCT);
	if (data.kind == Kind::kApplication)
		return 0;
	uint64 bits = bit(ATK_STATE_SHOWING) | bit(ATK_STATE_VISIBLE);
	struct {
		uint32 ours;
		AtkStateType atk;
	} const table[] = {
		{kFocusable, ATK_STATE_FOCUSABLE},
		{kFocused, ATK_STATE_FOCUSED},
		{kCheckable, ATK_STATE_CHECKABLE},
		{kChecked, ATK_STATE_CHECKED},
		{kExpandable, ATK_STATE_EXPANDABLE},
		{kExpanded, ATK_STATE_EXPANDED},
		{kDefault, ATK_STATE_DEFAULT},
		{kActive, ATK_STATE_ACTIVE},
		{kModal, ATK_STATE_MODAL},
		{kResizable, ATK_STATE_RESIZABLE},
		{kIndeterminate, ATK_STATE_INDETERMINATE},
	};
	for (const auto& each : table) {
		if ((data.states & each.ours) != 0)
			bits |= bit(each.atk);
	}
	// Windows count as enabled whatever their flags say; views need kEnabled.
	if (data.kind == Kind::kWindow || (data.states & kEnabled) != 0)
		bits |= bit(ATK_STATE_ENABLED) | bit(ATK_STATE_SENSITIVE);
	// Collapsed has no flag of its own: it follows from being expandable but not expanded.
	if ((data.states & kExpandable) != 0 && (data.states & kExpanded) == 0)
		bits |= bit(ATK_STATE_COLLAPSED);
	if (data.role == Role::kLabel)
		bits |= bit(ATK_STATE_SINGLE_LINE);
	return bits;
}

// A view at (10, 20) in a window at (100, 50) lies at (110, 70). If the directory no longer finds
// the window, the view's own coordinates are returned unshifted.
AtkRectangle ScreenBoundsOf(AtkObject* object)
{
	const ObjectData& data = Data(object);
	AtkRectangle box{data.x, data.y, data.width, data.height};
	if (data.kind == Kind::kView) {
		if (AtkObject* window = data.directory->Find(data.windowToken)) {
			box.x += Data(window).x;
			box.y += Data(window).y;
		}
	}
	return box;
}

}  // namespace kit::accessibility::atk
