// Host state behind the game's C library imports that other units (and tests) look at.
#pragma once

#include <cstdint>

// The break arena of `sbrk`: one private 256 MB mapping made on the first call.
constexpr uint32_t BRK_ARENA_SIZE = 256u << 20;
extern uint32_t g_brk_base;  // start of the arena (0 until the first call)
extern uint32_t g_brk;       // the current break
// Bytes of the anonymous mappings `mmap` has made (mappings are never released).
extern uint32_t g_mapped_bytes;
