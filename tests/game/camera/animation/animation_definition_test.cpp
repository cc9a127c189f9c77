// Animation definitions read from files written by the definition writer: header, node names,
// clips with events and ranges, absent fields, duplicate names, blend keys, ignored records; the
// cache by exact path (failed loads cached too, emptying keeps held definitions); clip names by
// index and the default clip.
#include "animation_test_util.h"

using namespace animtest;

namespace {

class Definitions : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        f_0004cfa8(0, 0, 0, 0, sp());  // each test starts with an empty cache
    }
    Files files;
};

animdef::Definition sample() {
    animdef::Definition d;
    d.header_value = 12.5f;
    d.blended = true;
    d.nodes = {"mover", "bone0"};
    animdef::Clip walk;
    walk.name = "walk";
    walk.start = 0;
    walk.end = 90;
    animdef::Clip jump;
    jump.name = "jump";
    jump.start = 30;
    jump.end = 60;
    jump.loop = false;
    jump.blend_length = 20;
    jump.cut_in = false;
    jump.root_motion = true;
    jump.events = {{"takeoff", 40}, {"start", 30}};
    jump.ranges = {{"air", 35, 50}};
    animdef::Clip walk_again = walk;
    walk_again.start = 5;  // a later clip of the same name replaces the earlier one
    animdef::Clip sparse;
    sparse.name = "sparse";
    sparse.absent = {animdef::key(animkeys::kStart), animdef::key(animkeys::kLoop),
                     animdef::key(animkeys::kRootMotion), animdef::key(animkeys::kCutIn)};
    d.clips = {walk, jump, walk_again, sparse};
    return d;
}

TEST_F(Definitions, AFileLoadsIntoClipsEventsRangesAndNodeNames) {
    files.write("hero_anim.dat", animdef::write(sample()));
    Definition d(files.path("hero_anim.dat"));
    ASSERT_NE(d.h.obj, 0u);
    EXPECT_EQ(d.def().headerValue, 12.5f);
    EXPECT_EQ(d.def().blended, 1);
    ASSERT_EQ(cu::slot_vector_size(d.def().nodeNames), 2u);
    EXPECT_EQ(units_at(cu::slot_at(d.def().nodeNames, 0).ptr.obj), u"mover");
    EXPECT_EQ(units_at(cu::slot_at(d.def().nodeNames, 1).ptr.obj), u"bone0");
    // names in name order, one clip per name
    EXPECT_EQ(d.clip_names(), (std::vector<std::u16string>{u"jump", u"sparse", u"walk"}));
    const ClipDefinition* jump = d.clip(u"jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->startFrame, 30);
    EXPECT_EQ(jump->endFrame, 60);
    EXPECT_EQ(jump->loop, 0);
    EXPECT_EQ(jump->blendLength, 20);
    EXPECT_EQ(jump->cutIn, 0);
    EXPECT_EQ(jump->rootMotion, 1);
    ASSERT_EQ(cu::slot_vector_size(jump->events), 2u);
    const ClipEvent& e0 = ref<ClipEvent>(cu::slot_at(jump->events, 0).ptr.obj);
    EXPECT_EQ(units(e0.name), u"takeoff");
    EXPECT_EQ(e0.frame, 40);
    ASSERT_EQ(cu::slot_vector_size(jump->ranges), 1u);
    const ClipRange& r = ref<ClipRange>(cu::slot_at(jump->ranges, 0).ptr.obj);
    EXPECT_EQ(units(r.name), u"air");
    EXPECT_EQ(r.startFrame, 35);
    EXPECT_EQ(r.endFrame, 50);
    EXPECT_EQ(d.clip(u"walk")->startFrame, 5);
    // absent fields read as the reader's values, not the record defaults
    const ClipDefinition* sparse = d.clip(u"sparse");
    ASSERT_NE(sparse, nullptr);
    EXPECT_EQ(sparse->startFrame, 0);
    EXPECT_EQ(sparse->endFrame, 100);
    EXPECT_EQ(sparse->loop, 0);
    EXPECT_EQ(sparse->cutIn, 0);
    EXPECT_EQ(sparse->rootMotion, 0);
    // blend keys: the interned prefix and name
    Text walk_key(u"blend_walk");
    u32 id = 0;
    f_00357f04(gaddr(&id), walk_key.addr(), 0, 0, sp());
    EXPECT_EQ(d.clip(u"walk")->blendKey, id);
    EXPECT_NE(d.clip(u"jump")->blendKey, id);
    EXPECT_NE(d.clip(u"jump")->blendKey, 0u);
}

TEST_F(Definitions, WithoutBlendingNoClipHasABlendKeyAndForeignRecordsAreIgnored) {
    animdef::Definition d = sample();
    d.blended = false;
    d.extra_headers = 2;
    d.foreign_children = true;
    files.write("plain_anim.dat", animdef::write(d));
    Definition def(files.path("plain_anim.dat"));
    EXPECT_EQ(def.def().headerValue, 12.5f);  // the first header record
    EXPECT_EQ(def.clip_names(), (std::vector<std::u16string>{u"jump", u"sparse", u"walk"}));
    for (const char16_t* n : {u"jump", u"sparse", u"walk"}) EXPECT_EQ(def.clip(n)->blendKey, 0u);
    EXPECT_EQ(cu::slot_vector_size(def.clip(u"jump")->events), 2u);
    EXPECT_EQ(cu::slot_vector_size(def.def().nodeNames), 2u);
}

TEST_F(Definitions, TheCacheKeysByExactPathAndKeepsFailedLoads) {
    files.write("a_anim.dat", animdef::write(sample()));
    testing::internal::CaptureStderr();
    Definition first(files.path("a_anim.dat")), again(files.path("a_anim.dat"));
    EXPECT_EQ(first.h.obj, again.h.obj);
    Definition other_case(files.path("A_anim.dat"));  // another path: loaded separately (and missing)
    EXPECT_NE(other_case.h.obj, first.h.obj);
    EXPECT_EQ(other_case.def().clips.size, 0u);
    Definition missing(files.path("missing_anim.dat"));
    files.write("missing_anim.dat", animdef::write(sample()));  // appears later: the cache decides
    Definition missing_again(files.path("missing_anim.dat"));
    EXPECT_EQ(missing_again.h.obj, missing.h.obj);
    EXPECT_EQ(missing_again.def().clips.size, 0u);
    EXPECT_EQ(cu::slot_vector_size(missing.def().nodeNames), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[RESOURCE] missing_definition="), std::string::npos) << err;

    // emptied: held definitions stay valid, the next request loads anew
    f_0004cfa8(0, 0, 0, 0, sp());
    EXPECT_EQ(first.clip_names().size(), 3u);
    Definition reloaded(files.path("missing_anim.dat"));
    EXPECT_NE(reloaded.h.obj, missing.h.obj);
    EXPECT_EQ(reloaded.def().clips.size, 3u);
}

TEST_F(Definitions, ClipNamesByIndexAndTheDefaultClip) {
    files.write("b_anim.dat", animdef::write(sample()));
    Definition d(files.path("b_anim.dat"));
    for (u32 n : {3u, 4u, 0xFFFFFFFFu, 0x80000000u}) {
        WString w{};
        f_0004d65c(gaddr(&w), d.h.obj, n, 0, sp());
        EXPECT_EQ(units(w), u"") << n;
        f_00048dc4(gaddr(&w), 0, 0, 0, sp());
    }
    Text unknown(u"unknown");
    EXPECT_EQ(lo32(f_0004c5fc(d.h.obj, unknown.addr(), 0, 0, sp())), 0u);
    const ClipDefinition& c = ref<ClipDefinition>(lo32(f_0004c630(d.h.obj, unknown.addr(), 0, 0, sp())));
    EXPECT_EQ(c.startFrame, 1);
    EXPECT_EQ(c.endFrame, 100);
    EXPECT_EQ(c.loop, 1);
    EXPECT_EQ(c.blendLength, 50);
    EXPECT_EQ(c.cutIn, 1);
    EXPECT_EQ(c.rootMotion, 0);
    EXPECT_EQ(c.blendKey, 0u);
    EXPECT_EQ(c.events.begin, c.events.end);
    // the map's end node for a missing name, the name's node otherwise
    u32 node = 0;
    f_0004c57c(gaddr(&node), d.h.obj + offsetof(AnimationDefinition, clips), unknown.addr(), 0, sp());
    EXPECT_EQ(node, d.h.obj + offsetof(AnimationDefinition, clips) + 4);
}

}  // namespace
