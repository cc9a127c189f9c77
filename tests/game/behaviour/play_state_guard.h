// Takes the application's play state away for the time of a test: the player's control locks
// then find no controller to leave its mode in (the environment's application may still name
// a stand-in block that another test left there).
#pragma once

#include "guest.h"

namespace btest {

struct NoPlayState {
    u32 app = 0, saved = 0;
    NoPlayState();
    ~NoPlayState();
};

}  // namespace btest
