// Small host helpers of the named bindings and the binding menu: UTF-16 strings from literals,
// copies and frees of WStrings, shared pointers (empty, owning, weak), and the registry's hand-over
// of menu calls to the thread that drives the menu.
#pragma once

#include <string>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// s := a new string holding `text` (its own allocator).
void wstring_from(WString& s, const char16_t* text, u32 sp);
void wstring_from(WString& s, const std::u16string& text, u32 sp);
// dst := a copy of src with src's allocator words (dst is taken as unconstructed).
void wstring_copy(WString& dst, const WString& src, u32 sp);
void wstring_assign(WString& dst, const WString& src, u32 sp);
void wstring_free(WString& s, u32 sp);
std::u16string wstring_text(const WString& s);
inline const char16_t* wstring_chars(const WString& s) { return ptr<char16_t>(s.begin); }

// p := {null, a fresh 16-byte control block}.
void shared_make_empty(SharedPtr& p, u32 sp);
// p := {obj, a fresh 20-byte control block of class `block_vtable` that disposes of obj}.
void shared_make_owning(SharedPtr& p, u32 obj, u32 block_vtable, u32 sp);
// Drops one weak count; the last one destroys the block (slot 0) and frees it.
void shared_weak_release(u32 ctrl, u32 sp);
// Allocates `size` bytes through the default Allocator, 4-aligned (0 when it fails).
u32 default_allocate(u32 size, u32 sp);

// Menu calls that a registration from another thread could not make: they are kept in order and
// made by the thread that attached the menu, the next time it touches the registry or the menu.
void binding_menu_calls_drain(u32 sp);
