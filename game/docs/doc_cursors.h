// Reading helpers over document cursors shared by the document users of this library.
#pragma once

#include "guest.h"

// Text of a key-reference member (result WString to construct, cursor address, key WString
// address): the key's text when the member holds a key, else the empty string.
void doc_member_key_text(u32 result, u32 cursor, u32 key, u32 sp);

// The value slot of the member a key names under a cursor (cursor address, key WString address)
// and its type pair, found by one lookup: the slot, or 0 with the pair {0, 0} when the member or
// its slot is missing (as the type-pair read and the slot read give it, each with its own lookup).
u32 doc_member_slot(u32 cursor, u32 key, u32 pair[2], u32 sp);

// The text that names a cursor's structure type, read in place in the document's key table (no
// copy is made; it lives as long as the table): the address of that key's WString, or 0 when the
// type has no record or its name is no key of the table (the name read then makes its own text).
u32 doc_type_name_key(u32 cursor, u32 sp);

// The text of a key-id member (cursor address, key WString address) read in place in the
// document's key table (no copy is made): the address of that key's WString, or 0 when the member
// is missing, holds no key id or names no key of the table (the text read then makes its own).
u32 doc_member_key_in_place(u32 cursor, u32 key, u32 sp);
