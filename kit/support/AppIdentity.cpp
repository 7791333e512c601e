/*
 * Keeps one identity for the whole process behind a lock and derives whatever fields the program
 * leaves empty. An explicit identity replaces the current one at any time, while one from a
 * signature is stored only if none is set yet. Environment lookups go through the current prefix,
 * so their results change with the identity.
 */
#include "kit/support/AppIdentity.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace kit {
namespace {

std::mutex sLock;
AppIdentity sIdentity;
bool sSet = false;

// The name must be settled first, since the other two fields are made from it: "some-tool" gives
// "Some-tool" and "SOME_TOOL".
AppIdentity Completed(AppIdentity identity)
{
	if (identity.name.empty())
		identity.name = program_invocation_short_name;
	if (identity.className.empty()) {
		identity.className = identity.name;
		if (!identity.className.empty())
			identity.className[0] =
				char(std::toupper(static_cast<unsigned char>(identity.className[0])));
	}
	if (identity.prefix.empty()) {
		for (char c : identity.name)
			identity.prefix += std::isalnum(static_cast<unsigned char>(c))
				? char(std::toupper(static_cast<unsigned char>(c)))
				: '_';
	}
	return identity;
}

}  // namespace

void SetAppIdentity(AppIdentity identity)
{
	std::lock_guard<std::mutex> lock(sLock);
	sIdentity = Completed(std::move(identity));
	sSet = true;
}

AppIdentity IdentityForSignature(std::string_view signature)
{
	// The last part of the subtype: after the type's slash and any "x-vnd." style dots.
	std::string_view leaf = signature.substr(signature.find('/') + 1);
	// A signature without a slash arrives here whole, because npos + 1 wraps to 0.
	if (size_t dot = leaf.rfind('.'); dot != std::string_view::npos)
		leaf = leaf.substr(dot + 1);
	if (leaf.empty())
		return {};
	AppIdentity identity;
	identity.className = std::string(leaf);
	for (char c : leaf)
		identity.name += char(std::tolower(static_cast<unsigned char>(c)));
	return Completed(std::move(identity));
}

void SetAppIdentityFromSignature(std::string_view signature)
{
	AppIdentity identity = IdentityForSignature(signature);
	if (identity.name.empty())
		return;
	std::lock_guard<std::mutex> lock(sLock);
	if (sSet)
		return;
	sIdentity = std::move(identity);
	sSet = true;
}

AppIdentity GetAppIdentity()
{
	std::lock_guard<std::mutex> lock(sLock);
	// The fallback is not stored, so a signature can still take effect later.
	if (!sSet)
		return Completed({});
	return sIdentity;
}

const char* GetAppEnv(std::string_view suffix)
{
	const std::string name = GetAppIdentity().prefix + "_" + std::string(suffix);
	return std::getenv(name.c_str());
}

}  // namespace kit
