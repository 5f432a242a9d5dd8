// The ignitor's state: the switch position, and the two words it shares with
// other gauges through named variables.
#include "ignitor.h"

constinit int32_t switch_on = 0;
constinit int32_t pump1_ok_value = 0;
constinit ModuleVar ign1_light_var = {};
