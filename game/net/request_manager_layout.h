// The online request manager: 72 bytes allocated by the start-up. Its fields are private to its
// own operations (three request lists, the client, two byte strings, the submission lock).
#pragma once

#include "guest.h"

constexpr u32 REQUEST_MANAGER_SIZE = 72;
