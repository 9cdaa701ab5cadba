// An upward include of the exception list: the check lets it pass.
#include "../foundation/cstring.h"
#include "../project/profile.h"
