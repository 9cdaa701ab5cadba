#include "sumstat.h"

TSumStat SumStat;
