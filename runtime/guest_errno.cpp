/*
 * Defines the per-thread errno word, which starts at zero in each thread.
 */
#include "guest_errno.h"

thread_local int32_t g_errno;
