// The record every on-screen keyboard shares.
#include "game/screens/keyboard_layout.h"

alignas(8) u8 g_keyboard_shared[KEYBOARD_SHARED_SIZE] = {};
