// Globals of the batch driver that the whole engine reads.
#pragma once

#include "../foundation/cstring.h"

// Set by the console entry when an argument asks for a silent run: the
// progress lines are then not printed.
extern bool silentQelevand;
// Whether the result document of the current project is XML (else HTML).
extern bool xmlOutput;
// The core program directory, from the driver's argument and the run file.
extern my_string QelevandExeDirectory;
