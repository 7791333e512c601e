// The ATK objects of the accessibility module: one per application, window and exposed
// view, holding the last published picture of what they stand for. They live on the
// module's thread alone; atk-bridge reads them there and serves them on the bus.
#pragma once

#include <atk/atk.h>

#include <string>
#include <vector>

#include "kit/interface/accessibility/AccessibleNode.h"

namespace kit::accessibility {
class BridgeHost;
}

namespace kit::accessibility::atk {

enum class Kind : uint8 { kApplication, kWindow, kView };

/// The interfaces an object offers besides AtkObject's own.
enum Interface : uint32 {
	kComponentInterface = 1u << 0,
	kActionInterface = 1u << 1,
	kTextInterface = 1u << 2,
	kValueInterface = 1u << 3,
	kWindowInterface = 1u << 4,
};

/// What the objects ask of the module: other objects by token, and the kit.
class ObjectDirectory {
public:
	virtual ~ObjectDirectory() = default;
	virtual AtkObject* Find(int32 token) const = 0;
	virtual BridgeHost* Host() const = 0;
};

struct ObjectData {
	Kind kind = Kind::kView;
	uint32 interfaces = 0;
	const ObjectDirectory* directory = nullptr;
	int32 token = 0;
	int32 windowToken = 0;
	Role role = Role::kFiller;
	uint32 states = 0;
	bool defunct = false;
	/// Views: in the window's content coordinates; windows: on the screen.
	int32 x = 0, y = 0, width = 0, height = 0;
	std::vector<std::string> actions;
	bool hasValue = false;
	double value = 0, minimum = 0, maximum = 0;
	int32 labelledBy = 0;
	int32 group = 0;
	bool live = false;
	/// Not owned: the module holds one reference to every object.
	AtkObject* parent = nullptr;
	std::vector<AtkObject*> children;
};

/// A new object offering interfaces; the caller owns the one reference.
AtkObject* NewObject(Kind kind, uint32 interfaces, const ObjectDirectory* directory);
ObjectData& DataOf(AtkObject* object);
/// The interfaces a node needs.
uint32 InterfacesFor(const Node& node);
AtkRole AtkRoleOf(Role role);
/// The object's ATK states as bits (1 << AtkState).
uint64 StateBitsOf(AtkObject* object);
/// The object's bounds in screen coordinates.
AtkRectangle ScreenBoundsOf(AtkObject* object);

}  // namespace kit::accessibility::atk
