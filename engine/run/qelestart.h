// Globals of the batch driver that the whole engine reads.
#pragma once

#include "../settings/glbobj.h"

// Set by the console entry when an argument asks for a silent run: the
// progress lines are then not printed.
extern bool silentQelevand;
// Whether the result document of the current project is XML (else HTML).
extern bool xmlOutput;
