// The batch results to summarize: the boxes and glbstreams.txt.
#include "mainform.h"

bool TMainFormQelevand::WriteBatchSummarySelection() { return true; }
