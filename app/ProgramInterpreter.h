// QUINDRAL_PROGRAM_INTERPRETER, the dynamic loader's path, comes from the build.
#pragma once

#ifndef QUINDRAL_PROGRAM_INTERPRETER
#error "the build defines QUINDRAL_PROGRAM_INTERPRETER"
#endif
