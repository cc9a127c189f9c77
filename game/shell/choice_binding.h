// Guest layout of the choice binding: a named UI property whose value is one of a list of
// choices, each a stored value with a shown label, read and changed through callbacks.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

struct ChoiceEntry {
    WString first;
    WString second;
};
static_assert(sizeof(ChoiceEntry) == 40);

// Ordered array of entries on global new and delete.
struct ChoiceArray {
    u32 begin;
    u32 end;
    u32 cap;
};

struct ChoiceBinding {
    u32 vtable;
    u32 boundText;  // WString assigned by set-from-text when not null
    WString text;
    CallbackHolder getter;  // produces the current value as a new WString
    CallbackHolder setter;  // takes the new value
    ChoiceArray byValue;    // {value, label}, increasing by value
    ChoiceArray byLabel;    // {label, value}, increasing by label
};
static_assert(offsetof(ChoiceBinding, getter) == 28 && offsetof(ChoiceBinding, setter) == 44);
static_assert(offsetof(ChoiceBinding, byValue) == 60 && offsetof(ChoiceBinding, byLabel) == 72);
static_assert(sizeof(ChoiceBinding) == 84);

// The heap record of an editor row's callback: a member operation, its object and its argument.
struct ChoiceRowCall {
    u32 function;
    s32 adjustment;
    u32 object;
    WString argument;
};
static_assert(sizeof(ChoiceRowCall) == 32);

// Entries of the choice binding's table: the binding interface of the UI toolkit's registry
// (game/ui_toolkit/bindings_layout.h), then the class's own set-from-text.
constexpr u32 BINDING_SLOT_DISPLAY_WIDTH = 0;
constexpr u32 BINDING_SLOT_DISPLAY_TEXT = 1;
constexpr u32 BINDING_SLOT_EDITOR = 2;
constexpr u32 BINDING_SLOT_LOAD = 3;
constexpr u32 BINDING_SLOT_STORE = 4;
constexpr u32 BINDING_SLOT_DESTROY = 5;
constexpr u32 BINDING_SLOT_DELETE = 6;
constexpr u32 BINDING_SLOT_SET_TEXT = 7;

// Callback manager operations besides CALLBACK_DESTROY.
constexpr u32 CALLBACK_CLONE = 0;
constexpr u32 CALLBACK_MOVE = 1;

extern u32 vt_ChoiceBinding[];
extern u32 vt_ChoiceRowCallback[];  // {manager, invoker}
// The label answered for a value that has no choice, and the width margin.
extern const char16_t kChoiceFallbackLabel[];
constexpr float CHOICE_WIDTH_MARGIN = 20.0f;
