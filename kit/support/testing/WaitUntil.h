// Waiting in tests for a condition, bounded by a deadline generous for a loaded machine.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kit::testing {

/// How long a test waits for what comes at once on an idle machine.
inline constexpr std::chrono::milliseconds kPatience{10'000};

/// Checks done until it holds or deadline has passed; whether it held. For conditions that
/// no event announces (another process's state in /proc, a thread that reached a wait):
/// it looks again after pauses growing from a tenth of a millisecond to 20 ms, so that a
/// condition met soon is seen soon and a slow one costs little.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kPatience);

/// Checks done whenever an entry of folder is made, written, moved or removed, until it
/// holds or deadline has passed; whether it held.
bool WaitUntilChangedIn(const std::string& folder, const std::function<bool()>& done,
	std::chrono::milliseconds deadline = kPatience);

/// Waits up to timeoutMs until folder holds name, made or moved there.
bool WaitForEntry(const std::string& folder, const std::string& name, int timeoutMs);
/// Waits up to timeoutMs until folder no longer holds name.
bool WaitForRemoval(const std::string& folder, const std::string& name, int timeoutMs);

}  // namespace kit::testing
