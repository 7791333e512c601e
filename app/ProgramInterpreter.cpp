// The executable is a shared object that also runs as a program: a shared object gets
// no program interpreter from the linker, so it names one here, and the C runtime's start
// file (linked in by app/CMakeLists.txt) gives it an entry point.
#include "app/ProgramInterpreter.h"

extern "C" const char kProgramInterpreter[] __attribute__((section(".interp"), used)) =
	QUINDRAL_PROGRAM_INTERPRETER;
