// The animation player on a skinned model from the model writer with definitions from the
// definition writer: clip ends, wrapping forward and in reverse, events and ranges through one
// clip, replaying the current clip, frame seeks (also ones that must end on clips without
// length and on reversed clips), the queries, root motion across a wrap, and cross-fades through
// the blend node with their weights.
#include "animation_test_util.h"
#include "game/camera/ordered_tables.h"

using namespace animtest;

namespace {

animdef::Clip clip(const std::string& name, uint16_t start, uint16_t end, bool loop) {
    animdef::Clip c;
    c.name = name;
    c.start = start;
    c.end = end;
    c.loop = loop;
    return c;
}

class Players : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        f_0004cfa8(0, 0, 0, 0, sp());
        animmodel::Options o;
        o.bones = 2;
        files.write("hero.m3g", animmodel::write(o));
        model = load_model(files.path("hero.m3g"));
        ASSERT_NE(model, 0u);

        animdef::Definition plain;
        plain.clips = {clip("once", 30, 90, false), clip("loop", 30, 90, true), clip("flat", 40, 40, false)};
        animdef::Clip events = clip("events", 0, 100, false);
        events.events = {{"first", 0}, {"mid", 50}, {"last", 100}};
        events.ranges = {{"r", 20, 40}, {"jumped", 60, 61}};
        plain.clips.push_back(events);
        animdef::Clip walk = clip("walk", 0, 90, true);
        walk.root_motion = true;
        plain.clips.push_back(walk);
        plain.nodes = {"mover"};
        files.write("plain_anim.dat", animdef::write(plain));

        animdef::Definition blended;
        blended.blended = true;
        blended.nodes = {"mover"};
        animdef::Clip bw = clip("walk", 0, 90, true), br = clip("run", 0, 90, true);
        br.cut_in = false;
        br.blend_length = 100;
        bw.cut_in = false;
        bw.blend_length = 100;
        blended.clips = {bw, br};
        files.write("blend_anim.dat", animdef::write(blended));
    }
    void TearDown() override { drop(model); }

    Files files;
    u32 model = 0;
};

TEST_F(Players, ClipEndsAndWrapsForwardAndInReverse) {
    Definition d(files.path("plain_anim.dat"));
    Player pl;
    Listeners heard;
    heard.attach(pl);
    pl.bind(model, d.addr());
    pl.p.timeScale = 1.0f;
    EXPECT_EQ(pl.play(u"once"), 1u);
    EXPECT_EQ(pl.p.flags, PLAYER_PLAYING | PLAYER_CLIP_KNOWN);
    EXPECT_EQ(pl.p.time, 30.0f);
    pl.step(60);  // exactly on the end: not past it
    EXPECT_EQ(pl.p.time, 90.0f);
    EXPECT_TRUE(pl.p.flags & PLAYER_PLAYING);
    EXPECT_TRUE(heard.heard.empty());
    pl.step(1);
    EXPECT_EQ(pl.p.time, 90.0f);
    EXPECT_FALSE(pl.p.flags & PLAYER_PLAYING);
    ASSERT_EQ(heard.kinds(), (std::vector<std::string>{"end"}));
    EXPECT_EQ(heard.heard[0].a, 0u);
    pl.step(5);  // ended: nothing moves
    EXPECT_EQ(heard.heard.size(), 1u);

    heard.heard.clear();
    pl.play(u"loop");
    EXPECT_EQ(pl.p.flags, PLAYER_PLAYING | PLAYER_LOOPING | PLAYER_CLIP_KNOWN);
    pl.step(35);
    pl.step(30);  // 95: wrapped by the clip's length
    EXPECT_EQ(pl.p.time, 35.0f);
    pl.step(60);  // a step of the clip's length or more stays at the end, still playing
    EXPECT_EQ(pl.p.time, 90.0f);
    EXPECT_TRUE(pl.p.flags & PLAYER_PLAYING);
    EXPECT_EQ(heard.kinds(), (std::vector<std::string>{"end", "end"}));  // the wrap and the long step
    EXPECT_EQ(heard.heard[0].a, 1u);

    // reverse looping wraps by the clip's length: 30..90, a step ending at 25 lands on 85
    EXPECT_EQ(pl.play(u"loop", PLAY_REVERSE | PLAY_RESTART), 1u);
    EXPECT_EQ(pl.p.flags, PLAYER_PLAYING | PLAYER_REVERSE | PLAYER_LOOPING | PLAYER_CLIP_KNOWN);
    EXPECT_EQ(pl.p.time, 90.0f);
    pl.step(40);
    pl.step(25);  // from 50 to 25
    EXPECT_EQ(pl.p.time, 85.0f);
    EXPECT_EQ(heard.heard.back().b, 1u);

    // the current clip again without Restart: 0, but the flags are written again
    EXPECT_EQ(pl.play(u"loop"), 0u);
    EXPECT_EQ(pl.p.time, 85.0f);
    EXPECT_TRUE(pl.p.flags & PLAYER_REVERSE);  // kept from the flags
    pl.p.flags |= PLAYER_OWNER_MARK;
    pl.play(u"loop");
    EXPECT_FALSE(pl.p.flags & PLAYER_OWNER_MARK);
    // a clip the definition lacks plays frames 1 to 100, looping, without ClipKnown
    EXPECT_EQ(pl.play(u"unknown", PLAY_RESTART), 1u);
    EXPECT_EQ(pl.p.clipStart, 1);
    EXPECT_EQ(pl.p.clipEnd, 100);
    EXPECT_FALSE(pl.p.flags & PLAYER_CLIP_KNOWN);
    EXPECT_TRUE(pl.p.flags & PLAYER_LOOPING);
}

TEST_F(Players, EventsAndRangesAlongOneClip) {
    Definition d(files.path("plain_anim.dat"));
    Player pl;
    Listeners heard;
    heard.attach(pl);
    pl.bind(model, d.addr());
    pl.p.timeScale = 1.0f;
    pl.play(u"events");
    struct Step {
        s32 dt;
        std::vector<std::string> heard;
    };
    const Step steps[] = {
        {10, {"event:first"}},  // at the clip's start, in the first step
        {15, {"enter:r"}},
        {10, {"progress:r"}},
        {10, {"leave:r"}},
        {20, {"event:mid", "enter:jumped"}},  // a range jumped over: only its enter
        {0, {}},                              // a step of 0 away from the ends repeats nothing
        {40, {"end", "event:last"}},
    };
    for (const Step& s : steps) {
        heard.heard.clear();
        pl.step(s.dt);
        EXPECT_EQ(heard.kinds(), s.heard) << "step " << s.dt << " to " << pl.p.time;
        if (!heard.heard.empty() && heard.heard[0].what == "progress")
            EXPECT_FLOAT_EQ(heard.heard[0].progress, (35.0f - 20.0f) / 20.0f);
    }
    // a step of 0 at the clip's start repeats the event there
    pl.play(u"events", PLAY_RESTART);
    heard.heard.clear();
    pl.step(0);
    EXPECT_EQ(heard.kinds(), (std::vector<std::string>{"event:first"}));
    // a listener that starts another clip takes effect at once
    heard.on_event = [&](const Heard& h) {
        if (h.name == u"mid") pl.play(u"loop", PLAY_RESTART);
    };
    pl.play(u"events", PLAY_RESTART);
    pl.step(60);  // passes "mid": now "loop" from 30, and the stop tests apply to it
    EXPECT_EQ(pl.current(), u"loop");
    EXPECT_EQ(pl.p.time, 30.0f);
}

TEST_F(Players, SeeksByFramesAndSeeksThatMustEnd) {
    Definition d(files.path("plain_anim.dat"));
    Player pl;
    pl.bind(model, d.addr());
    pl.p.timeScale = 1.0f;
    pl.play(u"loop");
    pl.step(10);  // clipStart + 10
    pl.seek(-1);
    EXPECT_EQ(pl.p.time, 39.0f);
    pl.seek(10);
    EXPECT_EQ(pl.p.time, 49.0f);
    // a clip that does not loop restarts at every end the seek reaches
    pl.play(u"once", PLAY_RESTART);
    pl.seek(70);  // 30 + 60 reaches the end, restarts, 10 more
    EXPECT_EQ(pl.p.time, 40.0f);
    EXPECT_TRUE(pl.p.flags & PLAYER_PLAYING);

    // clips without length and reversed clips: the seek ends
    const auto r = cvtest::run_in_child(
        [&] {
            pl.play(u"flat", PLAY_RESTART);
            pl.seek(5);
            pl.seek(-5);
            pl.play(u"once", PLAY_RESTART | PLAY_REVERSE);
            pl.seek(10);
            pl.seek(1000);
            std::printf("time=%g\n", double(pl.p.time));
        },
        30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("time="), std::string::npos);
}

TEST_F(Players, Queries) {
    Definition d(files.path("plain_anim.dat"));
    Player pl;
    pl.bind(model, d.addr());
    pl.p.timeScale = 2.0f;
    pl.play(u"events");
    pl.step(50);
    EXPECT_EQ(lo32(f_000518b4(pl.addr(), 0, 0, 0, sp())), 50u);
    EXPECT_EQ(lo32(f_000518d0(pl.addr(), 0, 0, 0, sp())), 200u);
    pl.p.speed = 0.5f;
    EXPECT_EQ(lo32(f_000518d0(pl.addr(), 0, 0, 0, sp())), 400u);
    Text once(u"once"), r(u"r"), none(u"none");
    EXPECT_EQ(lo32(f_000519cc(pl.addr(), once.addr(), 0, 0, sp())), 240u);  // 60 frames x 2 / 0.5
    pl.p.speed = 1.0f;
    // ranges: both ends inside
    for (float t : {40.0f, 60.0f, 80.0f}) {
        pl.p.time = t;
        EXPECT_EQ(lo32(f_0005216c(pl.addr(), r.addr(), 0, 0, sp())), 1u) << t;
    }
    pl.p.time = 80.5f;
    EXPECT_EQ(lo32(f_0005216c(pl.addr(), r.addr(), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00052228(pl.addr(), r.addr(), 0, 0, sp())), 40u);
    EXPECT_EQ(lo32(f_00052228(pl.addr(), none.addr(), 0, 0, sp())), 0u);
    // time set from an offset, and the root's own time
    f_00051b40(pl.addr(), 7, 0, 0, sp());
    EXPECT_EQ(pl.p.time, 7.0f);
    const float base = pl.p.baseTime;
    f_00051b14(pl.addr(), 10, 0, 0, sp());
    EXPECT_EQ(pl.p.baseTime, base + 10.0f);
    f_0005189c(pl.addr(), 1, 0, 0, sp());
    f_00051b14(pl.addr(), 10, 0, 0, sp());
    EXPECT_EQ(pl.p.baseTime, base);
    f_00051884(pl.addr(), 0, 0, 0, sp());
    EXPECT_FALSE(pl.p.flags & PLAYER_PLAYING);
    // no definition: play changes nothing
    Player bare;
    EXPECT_EQ(bare.play(u"once"), 0u);
    EXPECT_EQ(bare.current(), u"");
}

TEST_F(Players, RootMotionCollectsMovementAcrossAWrap) {
    Definition d(files.path("plain_anim.dat"));
    Player pl;
    pl.bind(model, d.addr());
    f_0005399c(pl.addr(), gaddr(u"mover"), 0, 0, sp());
    ASSERT_NE(pl.p.motionNode, 0u);
    EXPECT_EQ(pl.p.motionReference, model);
    EXPECT_EQ(lo32(f_0005198c(pl.addr(), 0, 0, 0, sp())), 0u);  // nothing played yet
    pl.play(u"walk");  // frames 0 to 90 at 1000/30 units a frame: about 3000 units
    EXPECT_EQ(lo32(f_0005198c(pl.addr(), 0, 0, 0, sp())), 1u);
    pl.step(1500);
    EXPECT_NEAR(pl.p.motionDelta[0], 15.0f, 0.05f);
    pl.step(1600);  // wraps 100 units past the start: the movement from the start pose is added
    EXPECT_EQ(pl.p.time, 100.0f);
    EXPECT_NEAR(pl.p.motionDelta[0], 16.0f, 0.05f);
    // playing a clip sets the accumulator back
    pl.play(u"walk", PLAY_RESTART);
    EXPECT_EQ(pl.p.motionDelta[0], 0.0f);
    f_0005399c(pl.addr(), gaddr(u"nobody"), 0, 0, sp());
    EXPECT_EQ(pl.p.motionNode, 0u);
}

TEST_F(Players, CrossFadesWeighTheClipsThroughTheBlendNode) {
    Definition d(files.path("blend_anim.dat"));
    Player pl;
    pl.bind(model, d.addr());
    ASSERT_NE(pl.p.blendNode, 0u);
    ASSERT_EQ(pl.p.blendEntries.size, 2u);
    EXPECT_EQ(pl.p.partNodes.end - pl.p.partNodes.begin, 4u);  // "mover"
    auto weight = [&](const std::u16string& name) {
        Text n(name);
        const u32 node = otab::find_name(pl.p.blendEntries, n.addr(), sp());
        const u32 e = ref<otab::NameNode>(node).value.ptr.obj;
        return asf(lo32(f_00064bd4(ref<ClipBlendEntry>(e).weight.ptr.obj, 0, 0, 0, sp())));
    };
    auto active = [&](const std::u16string& name) {
        Text n(name);
        const u32 node = otab::find_name(pl.p.blendEntries, n.addr(), sp());
        return ref<ClipBlendEntry>(ref<otab::NameNode>(node).value.ptr.obj).active != 0;
    };
    const u32 bone = [&] {
        Text b(u"bone0");
        return lo32(f_00058e54(b.addr(), model, 1, 0, sp()));
    }();
    ASSERT_NE(bone, 0u);
    // the first play after the bind cuts, even for a clip that fades in
    pl.play(u"walk");
    EXPECT_EQ(weight(u"walk"), 1.0f);
    EXPECT_EQ(weight(u"run"), 0.0f);
    pl.step(1500);
    const float turned = ref<Transformable>(bone).orientation[2];
    EXPECT_GT(turned, 0.1f);  // the blend node's contribution turned the bone
    EXPECT_EQ(lo32(f_00052308(pl.addr(), 0, 0, 0, sp())), 0u);
    // then a fade: both clips weigh in, the weights always sum to one in the pass
    pl.play(u"run");
    EXPECT_EQ(lo32(f_00052308(pl.addr(), 0, 0, 0, sp())), 1u);
    pl.step(45);  // one filter step and half of the next (the value lags the filter by a step)
    const float w_walk = weight(u"walk"), w_run = weight(u"run");
    EXPECT_GT(w_run, 0.0f);
    EXPECT_LT(w_run, 1.0f);
    EXPECT_NEAR(w_walk + w_run, 1.0f, 1e-5);
    for (int i = 0; i < 100; i++) pl.step(30);
    EXPECT_NEAR(weight(u"run"), 1.0f, 1e-3);
    EXPECT_FALSE(active(u"walk"));  // faded out: inactive
    EXPECT_EQ(lo32(f_00052308(pl.addr(), 0, 0, 0, sp())), 0u);
    // a two-clip blend set at once, and all entries off
    Text walk(u"walk"), run(u"run");
    f_00053e64(pl.addr(), walk.addr(), run.addr(), fbits(0.25f), sp());
    EXPECT_FLOAT_EQ(weight(u"walk"), 0.25f);
    EXPECT_FLOAT_EQ(weight(u"run"), 0.75f);
    EXPECT_TRUE(active(u"walk"));
    f_0005192c(pl.addr(), 0, 0, 0, sp());
    EXPECT_FALSE(active(u"walk"));
    EXPECT_FALSE(active(u"run"));
    EXPECT_EQ(weight(u"run"), 0.0f);
    pl.step(30);  // every weight 0: nothing to divide by, nothing applied
    // binding again without part nodes
    pl.bind(model, d.addr(), true);
    EXPECT_EQ(pl.p.partNodes.end, pl.p.partNodes.begin);
    EXPECT_EQ(pl.p.blendEntries.size, 2u);
}

}  // namespace
