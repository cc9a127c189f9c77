// The Layer3Decoder class shared by the MP3 frame codec and the packetised Layer III codec.
#pragma once

#include "guest.h"

// Its vtable: slot 0 is the destructor.
extern uint32_t vt_Layer3Decoder[1];
