// The IoStream interface: the slots every stream implementation keeps, and the platform file's
// own slots after them.
#pragma once

#include "guest.h"

// IoStream slots, in the order every implementation keeps.
namespace io_slot {
constexpr u32 DESTRUCTOR = 0;
constexpr u32 DELETING_DESTRUCTOR = 1;
constexpr u32 ADD_REFERENCE = 2;
constexpr u32 RELEASE = 3;
constexpr u32 TYPE_ID = 4;
constexpr u32 ACCESS = 5;
constexpr u32 LAST_ERROR = 6;
constexpr u32 CLOSE = 7;
constexpr u32 SIZE = 8;
constexpr u32 SET_SIZE = 9;
constexpr u32 TELL = 10;
constexpr u32 SEEK = 11;
constexpr u32 REMAINING = 12;
constexpr u32 READ = 13;
constexpr u32 FLUSH = 14;
constexpr u32 WRITE = 15;
// PlatformFile's own slots.
constexpr u32 PATH_WIDE = 16;
constexpr u32 SET_PATH = 17;
constexpr u32 SET_PATH_WIDE = 18;
constexpr u32 COPY_PATH = 19;
constexpr u32 OPEN = 20;
}  // namespace io_slot
