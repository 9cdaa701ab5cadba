// An include that points up: the check names it.
#include "../project/profile.h"
