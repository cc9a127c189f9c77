// The world tests' shared operations that call into the game (no tests of their own).
#include <cstring>

#include "game/gamedata/level_registry_layout.h"
#include "world_test_util.h"

namespace worldtest {

void empty_culler(GameWorld& g) { f_000434ac(gaddr(g.nodeTagHelpers), 0, 0, 0, sp()); }

void add_level(const char16_t* name, const char16_t* kind) {
    auto& registry = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp())));
    const u32 record = cu::global_new(sizeof(LevelRecord), sp());
    std::memset(ptr<void>(record), 0, sizeof(LevelRecord));
    cu::wstr_literal(ref<LevelRecord>(record).name, name, sp());
    cu::wstr_literal(ref<LevelRecord>(record).modeKind, kind, sp());
    SharedPtr entry{};
    cu::shared_empty(entry, sp());
    entry.obj = record;
    cu::slot_vector_push(registry.records, entry, sp());
    shared_release(entry, sp());
}

}  // namespace worldtest
