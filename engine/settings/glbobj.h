// The engine's global objects.
#pragma once

#include "settings.h"
