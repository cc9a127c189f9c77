// Effect entities: the cache types borrow an instance below their model node and end when its
// emitters are done or after their time limit, or at once when none was free; the model types
// play their clip (the larger two at three times the size) and end with it; the destructor gives
// the instance back, also after the cache was cleared.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../../entities/entity_fixture.h"
#include "effect_file.h"
#include "game/player/level/level_entity_layout.h"
#include "game/scene/particle_types.h"

namespace {

using fxtest::sp;

EffectEntity& X(u32 e) { return ref<EffectEntity>(e); }

// The world's removal goes on into the navigation code, not part of this build: the effects of
// these tests answer their remove operation by marking themselves removed only.
u64 mark_removed(u32 e, u32, u32, u32, u32) {
    X(e).base.flags |= EF_REMOVED;
    return ret(e);
}

class EffectEntities : public testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        world_ = std::make_unique<enttest::TestWorld>();
        folder_ = std::make_unique<fxtest::EffectFolder>();
    }
    void TearDown() override {
        for (u32 e : made_) f_001856d4(e, 0, 0, 0, sp());
        for (u32 e : made_) std::free(ptr<void>(e));
        f_00185598(0, 0, 0, 0, sp());
    }
    // Preloads `count` instances of a cache name (a file of the effect folder), written as a file
    // of that path.
    static void preload(const char16_t* name, s32 count) {
        std::string file;
        for (const char16_t* c = name + std::char_traits<char16_t>::length(fxcache::EFFECT_FOLDER) + 1; *c;
             c++)
            file.push_back(char(*c));
        fxtest::named_effects().put(file, fxtest::effect_file());
        cu::LocalText key(name, sp());
        f_0018638c(key.addr(), fbits(1.0f), u32(count), 0, sp());
    }
    // A constructed and reset effect of a type.
    u32 effect(u32 type) {
        const u32 e = gaddr(std::calloc(1, sizeof(EffectEntity)));
        f_001853ac(e, world_->addr(), type, 0, sp());
        made_.push_back(e);
        tables_.emplace_back(std::make_unique<u32[]>(EntitySlot::Count));
        u32* t = tables_.back().get();
        std::memcpy(t, ptr<u32>(X(e).base.vtable), 4 * EntitySlot::Count);
        t[EntitySlot::Remove] = ktest::stub_of("effect_test_remove", mark_removed);
        X(e).base.vtable = gaddr(t);
        f_001867f4(e, 0, 0, 0, sp());
        return e;
    }
    void destroy(u32 e) {
        f_001856d4(e, 0, 0, 0, sp());
        std::erase(made_, e);
        std::free(ptr<void>(e));
    }
    static u32 model_node(u32 e) { return ref<ModelHolder>(X(e).base.model.ptr.obj).node; }
    static bool removed(u32 e) { return X(e).base.flags & EF_REMOVED; }
    static void step(u32 e, u32 ms) { f_001852d0(e, ms, 0, 0, sp()); }

    std::unique_ptr<enttest::TestWorld> world_;
    std::unique_ptr<fxtest::EffectFolder> folder_;
    std::vector<u32> made_;
    std::vector<std::unique_ptr<u32[]>> tables_;
};

TEST_F(EffectEntities, ACacheEffectShowsItsInstanceUntilTheEmittersAreDone) {
    preload(fxcache::EFFECT_IMPACT, 1);
    const u32 e = effect(76);
    EXPECT_EQ(X(e).base.collisionGroup, 0);
    EXPECT_EQ(X(e).base.collisionMask, 0);
    EXPECT_EQ(X(e).base.probeMask, 0);
    EXPECT_EQ(X(e).base.flags & (EF_OWN_APPEARANCE | EF_BODY_NOT_ADDED),
              EF_OWN_APPEARANCE | EF_BODY_NOT_ADDED);
    EXPECT_EQ(X(e).usesCache, 1);
    const u32 instance = X(e).instance;
    ASSERT_NE(instance, 0u);
    EXPECT_EQ(ref<Node>(instance).parent, model_node(e));

    // Particles stay alive (the scene's drawing step would emit and age them): the effect lasts
    // until its time limit, and ends after it.
    const u32 buffer = ref<ParticleEmitter>(ref<u32>(ref<ParticleEffectMesh>(instance).emitters)).buffer;
    ASSERT_NE(buffer, 0u);
    auto& b = ref<ParticleBuffer>(buffer);
    ref<u8>(b.alive) = 1;
    step(e, 5000);
    step(e, 5000);
    EXPECT_EQ(X(e).base.timeA, EFFECT_MAX_TIME);
    EXPECT_FALSE(removed(e));
    step(e, 1);
    EXPECT_TRUE(removed(e));

    // Borrowed again, rewound: nothing alive, the effect ends at its next update.
    destroy(e);
    const u32 again = effect(76);
    ASSERT_EQ(X(again).instance, instance);  // given back, borrowed again
    EXPECT_EQ(ref<u8>(b.alive), 0);
    step(again, 16);
    EXPECT_TRUE(removed(again));
}

// Each frame animates the effect's instance at the effect's time: a track on the instance plays
// as the time runs (a ramp of x from 0 to 10 over a second, sampled at 250 and then 750 ms).
TEST_F(EffectEntities, EachFrameAnimatesTheInstanceAtTheEffectsTime) {
    preload(fxcache::EFFECT_IMPACT, 1);
    const u32 e = effect(76);
    const u32 instance = X(e).instance;
    ASSERT_NE(instance, 0u);
    const u32 buffer = ref<ParticleEmitter>(ref<u32>(ref<ParticleEffectMesh>(instance).emitters)).buffer;
    ASSERT_NE(buffer, 0u);
    ref<u8>(ref<ParticleBuffer>(buffer).alive) = 1;  // the effect lasts
    const u32 ramp = scenetest::new_sequence(2, 3, INTERPOLATION_LINEAR);
    scenetest::set_key(ramp, 0, 0, {0, 0, 0});
    scenetest::set_key(ramp, 1, 1000, {10, 0, 0});
    f_00364d68(ramp, 0, 1, 0, sp());
    f_00364d48(ramp, 1000, 0, 0, sp());
    const u32 controller = scenetest::new_controller(1.0f);
    const u32 track = scenetest::new_track(ramp, controller, PROPERTY_TRANSLATION);
    f_00368b8c(instance, track, 0, 0, sp());
    std::vector<float> x;
    for (u32 ms : {250u, 500u}) {
        step(e, ms);
        x.push_back(ref<Transformable>(instance).translation[0]);
    }
    EXPECT_NEAR(x[0], 2.5f, 1e-3);
    EXPECT_NEAR(x[1], 7.5f, 1e-3);
    // The pooled instance goes back without the track (the last one it holds).
    ref<Object3D>(instance).tracks.end -= 4;
    scenetest::drop(track);
    for (u32 o : {track, controller, ramp}) scenetest::drop(o);
    destroy(e);
}

TEST_F(EffectEntities, AnEffectWithoutAFreeInstanceEndsAtOnce) {
    preload(fxcache::EFFECT_BLOOD, 1);
    const u32 first = effect(77);
    const u32 second = effect(77);
    ASSERT_NE(X(first).instance, 0u);
    EXPECT_EQ(X(second).instance, 0u);
    const u32 buffer =
        ref<ParticleEmitter>(ref<u32>(ref<ParticleEffectMesh>(X(first).instance).emitters)).buffer;
    ref<u8>(ref<ParticleBuffer>(buffer).alive) = 1;
    step(second, 16);
    EXPECT_TRUE(removed(second));
    step(first, 16);
    EXPECT_FALSE(removed(first));
    // Reset again, the effect gets its own instance back: the pool's one slot is not lost.
    const u32 held = X(first).instance;
    f_001867f4(first, 0, 0, 0, sp());
    EXPECT_EQ(X(first).instance, held);
    // Types outside the effects' range keep only the entity's reset.
    const u32 other = effect(83);
    EXPECT_EQ(X(other).instance, 0u);
    EXPECT_EQ(X(other).usesCache, 1);
}

TEST_F(EffectEntities, TheDestructorGivesTheInstanceBackEvenAfterTheCacheWasCleared) {
    preload(fxcache::EFFECT_EXPLOSION, 1);
    const u32 e = effect(78);
    const u32 instance = X(e).instance;
    ASSERT_NE(instance, 0u);
    const u32 node = model_node(e);
    destroy(e);
    EXPECT_EQ(ref<Node>(instance).parent, 0u);
    EXPECT_EQ(ref<Group>(node).children_end, ref<Group>(node).children_begin);
    const u32 next = effect(78);
    EXPECT_EQ(X(next).instance, instance);

    f_00185598(0, 0, 0, 0, sp());
    EXPECT_EQ(ref<RefCountedWords>(instance).count, 2);  // the effect's, and the model node's child
    destroy(next);                                       // no cache entry left: nothing to give back
    const u32 late = effect(78);
    EXPECT_EQ(X(late).instance, 0u);
}

TEST_F(EffectEntities, ClassTestAnswersForItselfAndTheEntity) {
    const struct {
        u32 id, answer;
    } rows[] = {{EFFECT_ENTITY_CLASS_ID, 1}, {ENTITY_CLASS_ID, 1}, {EFFECT_ENTITY_CLASS_ID + 1, 0}, {0, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_00185260(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

}  // namespace
