// Device records: what a framework module asks the platform about. The record's first word names
// a platform property (device facts filled from the Java side at start-up); the platform object
// answers entry 4 with the property's text and entry 5 with its integer value, so a module's
// creation function learns how many such devices there are ("0" when the property is absent).
#pragma once

#include "guest.h"

struct DeviceRecord {
    u32 key;      // NUL-terminated property name
    u32 type_id;  // the module type the record belongs to
};

constexpr u32 CONTEXT_SLOT_DEVICE_TEXT = 4;
constexpr u32 CONTEXT_SLOT_DEVICE_COUNT = 5;

// Asks the platform (context) about a record: its text or its integer answer.
inline u32 device_text(u32 context, const DeviceRecord& r, u32 sp) {
    return lo32(vcall(context, CONTEXT_SLOT_DEVICE_TEXT, r.key, gaddr(&r), 0, sp));
}
inline s32 device_count(u32 context, const DeviceRecord& r, u32 sp) {
    return s32(lo32(vcall(context, CONTEXT_SLOT_DEVICE_COUNT, r.key, gaddr(&r), 0, sp)));
}
