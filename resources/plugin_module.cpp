// The plug-in module's own translation unit: the entry points come whole
// from bv_entry (see entry/effect_main.cpp).
#include "entry/effect_main.h"
