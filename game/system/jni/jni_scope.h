// The per-call JNI environment scope that every Java file operation opens.
#pragma once

#include "guest.h"

// A local object of its user.
struct JniEnvScope {
    u32 env;
    u8 attached;
    u8 pad[3];
};
static_assert(sizeof(JniEnvScope) == 8);
