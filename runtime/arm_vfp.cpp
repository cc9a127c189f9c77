// The guest's floating-point registers (see arm_vfp.h).
#include "arm_vfp.h"

thread_local uint32_t cv_arm_vfp[32];
