// The on-screen keyboard's record shared by every keyboard: its first 44 bytes are the header
// (slide values, page, shift, request counter, pressed key) that a new text-entry page resets.
#pragma once

#include "guest.h"

constexpr u32 KEYBOARD_SHARED_SIZE = 572;
constexpr u32 KEYBOARD_HEADER_SIZE = 44;
constexpr u32 KEYBOARD_ENTRIES = 4;  // the widgets disabled while a keyboard is shown

extern u8 g_keyboard_shared[KEYBOARD_SHARED_SIZE];
