// The built program run as a real process, as a user starts it.
#pragma once

#include <string>
#include <vector>

#include "kit/support/testing/ChildProcess.h"

namespace shell_test {

using kit::testing::ChildProcess;

/// $QUINDRAL_BINARY_DIR/quindral with args, in the test's environment and with its
/// standard input; killed and reaped if it still runs when the object goes.
class Program : public ChildProcess {
public:
	explicit Program(const std::vector<std::string>& args = {});
};

/// The path of the built program.
std::string ProgramPath();

/// A new folder under the temporary folder named after stem, with "config", "run" (closed to
/// others) and "files" in it, made the settings folder and the launch folder of the programs
/// the test starts (XDG_CONFIG_HOME, XDG_RUNTIME_DIR). Its path; empty when it could not
/// be made. The caller removes it.
std::string MakeProgramHome(const std::string& stem);

}  // namespace shell_test
