// The rectangle packer's node table.
#pragma once

#include "game/core/types.h"

extern u32 vt_RectPackNode[2];
