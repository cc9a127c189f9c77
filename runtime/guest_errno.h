// The game's errno word: one per thread; `__errno` hands the game its address.
#pragma once

#include <cstdint>

extern thread_local int32_t g_errno;
