// Everything of the host's effect API in one include.
#pragma once

#include "sdk/ae_arbitrary.h"
#include "sdk/ae_commands.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_events.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_gpu.h"
#include "sdk/ae_params.h"
#include "sdk/ae_smart_render.h"
#include "sdk/ae_suites.h"
#include "sdk/ae_types.h"
#include "sdk/ae_util_callbacks.h"
#include "sdk/ae_world.h"
#include "sdk/aegp_utility.h"
#include "sdk/drawbot.h"
#include "sdk/sp_basic.h"
