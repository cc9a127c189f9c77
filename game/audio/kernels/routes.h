// The routes of the channel-count conversion (the up- and down-mix route tables): which source
// channel goes into which destination channel with which gain, for the layouts of 1, 2, 4, 6 and
// 8 channels.
#pragma once

#include "guest.h"

namespace audio {

struct Route {
    u32 to, from;
    float gain;
};
constexpr u32 kMaxRoutes = 16;

// Fills `out` with the routes from `sources` to `dests` channels and answers their number; 0 when
// either count is not a layout the tables cover.
u32 conversion_routes(u32 sources, u32 dests, Route out[kMaxRoutes]);

}  // namespace audio
