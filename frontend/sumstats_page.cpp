// The summary-statistics page and its definitions file.
#include "mainform.h"

bool TMainFormQelevand::WriteSumStatDefinitions() { return true; }
