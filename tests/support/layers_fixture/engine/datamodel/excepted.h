// An upward include of the exception list: the check lets it pass.
#include "../project/profile.h"
#include "../foundation/cstring.h"
