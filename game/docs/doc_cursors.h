// Reading helpers over document cursors shared by the document users of this library.
#pragma once

#include "guest.h"

// Text of a key-reference member (result WString to construct, cursor address, key WString
// address): the key's text when the member holds a key, else the empty string.
void doc_member_key_text(u32 result, u32 cursor, u32 key, u32 sp);
