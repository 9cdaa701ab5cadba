#include "qelestart.h"

bool silentQelevand = false;
bool xmlOutput = true;

