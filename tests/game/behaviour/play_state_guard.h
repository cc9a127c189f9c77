// Takes the application's play state away for the time of a test: the player's control locks
// then find no controller to leave its mode in (the environment's application may still name
// a stand-in block that another test left there). The application is made here when it does
// not exist yet, so a test must hold the guard before it builds physics worlds.
#pragma once

#include "guest.h"

namespace btest {

struct NoPlayState {
    u32 app = 0, saved = 0;
    NoPlayState();
    ~NoPlayState();
};

}  // namespace btest
