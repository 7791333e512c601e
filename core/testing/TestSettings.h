// Settings, compressors and jobs of the tests' own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/app/Message.h"

namespace core::test {

/// The default settings with command as the compressor's words ("arg_v") and, when given,
/// closeWindow.
BMessage SettingsWithCommand(const std::vector<std::string>& command,
	std::optional<bool> closeWindow = std::nullopt);

/// A job as a file manager asks for it: B_REFS_RECEIVED with a ref to each of paths and
/// their folder; a path that does not resolve fails the test.
BMessage JobOf(const std::vector<std::string>& paths);

/// Writes a shell script ("#!/bin/sh", then body) at path, made executable; path.
std::string WriteScript(const std::string& path, const std::string& body);

}  // namespace core::test
