// Booleans of an entity's persistent record: the flags world objects keep across a reload
// (opened, locked, activated), written at the moment they change and read back by Load.
#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/level_helpers.h"
#include "protos.h"

namespace {

// The record, or an invalid cursor when the entity's world keeps no save slot.
DocCursor record_of(u32 e, bool create, u32 sp) {
    DocCursor c{0, -1, -1, 0};
    const u32 world = ref<Entity>(e).world;
    if (!world || !ref<GameWorld>(world).saveSlot.ptr.obj) return c;
    f_0017fbdc(gaddr(&c), e, create ? 1 : 0, 0, sp);
    return c;
}

}  // namespace

namespace ent {

void save_flag(u32 e, const char16_t* key, bool value, u32 sp) {
    DocCursor record = record_of(e, true, sp);
    if (!gd::valid(record)) return;
    cu::LocalText k(key, sp);
    u32 type[2] = {};
    f_001115c8(gaddr(type), gaddr(&record), k.addr(), 0, sp);
    const u32 storage = lo32(f_0033bc80(gaddr(&record), k.addr(), gaddr(type), 0, sp));
    const u8 byte = value ? 1 : 0;
    if (storage) f_00344ae8(record.document, storage, gaddr(type), gaddr(&byte), sp);
}

bool has_record(u32 e, u32 sp) { return gd::valid(record_of(e, false, sp)); }

bool saved_flag(u32 e, const char16_t* key, bool fallback, u32 sp) {
    const DocCursor record = record_of(e, false, sp);
    if (!gd::valid(record)) return fallback;
    return gd::read_bool(record, key, fallback, sp);
}

bool saved_member(u32 e, const char16_t* key, bool& value, u32 sp) {
    DocCursor record = record_of(e, false, sp);
    if (!gd::valid(record)) return false;
    cu::LocalText k(key, sp);
    if (!(lo32(f_0033be6c(gaddr(&record), k.addr(), 0, 0, sp)) & 0xFF)) return false;
    value = gd::read_bool(record, key, false, sp);
    return true;
}

}  // namespace ent
