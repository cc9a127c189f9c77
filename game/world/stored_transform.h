// The transform an object holds, where the scene and physics code read it in place: three basis
// rows of four floats, then the origin.
#pragma once

#include "guest.h"

constexpr u32 STORED_TRANSFORM = 232;
constexpr u32 STORED_ORIGIN = STORED_TRANSFORM + 48;

inline const float* stored_transform(u32 object) { return ptr<float>(object + STORED_TRANSFORM); }
