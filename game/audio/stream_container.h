// The streamed sound container's shared data: the decoder plug-in type ids by codec kind.
#pragma once

#include "guest.h"

namespace audio {
extern const u32 g_stream_decoder_type_ids[10];
}  // namespace audio
