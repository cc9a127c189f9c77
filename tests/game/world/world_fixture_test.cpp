// The world tests' shared operations that call into the game (no tests of their own).
#include <cstring>

#include "game/gamedata/level_helpers.h"
#include "game/gamedata/level_registry_layout.h"
#include "world_test_util.h"

namespace worldtest {

void empty_culler(GameWorld& g) { f_000434ac(gaddr(g.nodeTagHelpers), 0, 0, 0, sp()); }

void empty_level_registry() {
    auto& registry = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp())));
    gd::release_slots(registry.records, sp());
    gd::release_slots(registry.groups, sp());
}

namespace {
// A record's block disposes of it as the registry's own blocks do: its texts freed, then its storage.
uint64_t dispose_record(u32 block, u32, u32, u32, u32 sp) {
    return gd::dispose_held(
        block, [](u32 record, u32 sp) { f_0010828c(record, 0, 0, 0, sp); }, sp);
}
}  // namespace

void add_level(const char16_t* name, const char16_t* kind) {
    auto& registry = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp())));
    const u32 record = gd::allocate(sizeof(LevelRecord), sp());
    std::memset(ptr<void>(record), 0, sizeof(LevelRecord));
    LevelRecord& r = ref<LevelRecord>(record);
    for (WString* s = &r.name; s <= &r.pictureName; s++) gd::empty_string(*s, sp());
    gd::assign(r.name, name, sp());
    gd::assign(r.modeKind, kind, sp());
    static u32 control[3];
    SharedPtr entry{};
    gd::own(entry, record, gd::control_table(control, "test level record dispose", dispose_record), sp());
    cu::slot_vector_push(registry.records, entry, sp());
    shared_release(entry, sp());
}

}  // namespace worldtest
