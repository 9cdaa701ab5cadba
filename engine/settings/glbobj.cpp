#include "glbobj.h"

Errors E;
