// The plug-in module's own translation unit: the entry points come whole
// from bv_entry (see host/effect_main.cpp).
#include "host/effect_main.h"
