// A desktop's settings manager (xsettingsd) on an X server of a test.
#pragma once

#include <memory>
#include <string>

#include "kit/support/testing/ChildProcess.h"

namespace kit::testing {

/// Starts xsettingsd with the configuration file config on display (empty: $DISPLAY) and
/// waits, woken by the server, until it has announced itself as the screen's manager to
/// the root's listeners; null when it did not. It ends with the returned process.
std::unique_ptr<ChildProcess> StartXSettingsManager(const std::string& config,
	const std::string& display = {});

}  // namespace kit::testing
