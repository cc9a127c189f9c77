// The model effects (types 80 to 82): they load their own model, the two larger ones at three
// times its size, play their clip and end when it has ended; they never borrow from the cache.
#include <cstdlib>
#include <cstring>

#include "../../camera/resources/resource_test_util.h"
#include "game/entities/entity_layout.h"
#include "game/player/level/effect_cache.h"
#include "game/player/level/level_entity_layout.h"

using namespace restest;

namespace {

EffectEntity& X(u32 e) { return ref<EffectEntity>(e); }

u64 mark_removed(u32 e, u32, u32, u32, u32) {
    X(e).base.flags |= EF_REMOVED;
    return ret(e);
}

// A model whose root group holds one part, with a definition holding the effect's clip.
void write_model(Registry& reg, const std::string& name, const std::string& clip) {
    reg.model(name + ".m3g", group_model(name, {"part"}));
    animdef::Definition d;
    animdef::Clip c;
    c.name = clip;
    c.loop = false;
    d.clips.push_back(c);
    reg.model(name + "_anim.dat", animdef::write(d));
}

TEST(EffectModels, LoadTheirModelPlayTheirClipAndEndWithIt) {
    ensure_environment();
    f_0004cfa8(0, 0, 0, 0, sp());  // the animation definition cache, empty
    Registry reg;
    const struct {
        u32 type;
        const char* model;
        const char* clip;
        float scale;
    } rows[] = {
        {80, "fx_flash", "flash", 1.0f}, {81, "fx_shards", "burst", 3.0f}, {82, "fx_dust", "rise", 3.0f}};
    for (const auto& row : rows) write_model(reg, row.model, row.clip);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const u32 e = gaddr(std::calloc(1, sizeof(EffectEntity)));
        f_001853ac(e, 0, row.type, 0, sp());
        static u32 table[EntitySlot::Count];
        std::memcpy(table, ptr<u32>(X(e).base.vtable), sizeof table);
        table[EntitySlot::Remove] = ktest::stub_of("effect_model_remove", mark_removed);
        X(e).base.vtable = gaddr(table);
        f_001867f4(e, 0, 0, 0, sp());

        EXPECT_EQ(X(e).usesCache, 0);
        EXPECT_EQ(X(e).instance, 0u);
        const auto& holder = ref<ModelHolder>(X(e).base.model.ptr.obj);
        const auto& group = ref<Group>(holder.node);
        ASSERT_NE(group.children_end, group.children_begin);
        const auto& model = ref<Transformable>(ref<u32>(group.children_begin));
        for (float s : model.scale) EXPECT_FLOAT_EQ(s, row.scale);
        const u32 player = holder.player.ptr.obj;
        ASSERT_NE(player, 0u);
        EXPECT_NE(ref<u32>(player + 44) & 0x2, 0u) << "the clip plays";

        f_001852d0(e, 16, 0, 0, sp());
        EXPECT_FALSE(X(e).base.flags & EF_REMOVED);
        ref<u32>(player + 44) &= ~0x2u;  // the clip has ended
        f_001852d0(e, 16, 0, 0, sp());
        EXPECT_TRUE(X(e).base.flags & EF_REMOVED);
        f_001856d4(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
}

}  // namespace
