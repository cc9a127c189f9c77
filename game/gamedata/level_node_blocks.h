// The optional blocks of a level node description: their kinds, and the making of a new block
// with empty fields held by a pointer whose control block disposes of it.
#pragma once

#include "game/core/sync_types.h"
#include "guest.h"

enum class NodeBlock : u32 { A, B, C, D, E, F, G, H, I, K, L, M, N, Pair, Triple, Count };

// p := a new block of the kind (texts empty, numbers 0) owned through its control block; p holds
// nothing when memory ran out.
void make_node_block(SharedPtr& p, NodeBlock kind, u32 sp);
