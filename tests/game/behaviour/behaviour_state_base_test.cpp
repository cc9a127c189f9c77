// The behaviour state base with a variant: text search and numbers read from names, the clip
// played by a variant format, the field of view that named clip ranges give the game camera
// (set, blended, back to the level's default), and the named clip events: device events without
// a device do nothing, creature events reach the creature's operation.
#include "../shell/child_stop.h"
#include "behaviour_fixture.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/view/camera_layout.h"

using namespace btest;

namespace {

struct Base {
    Fixture fx;
    alignas(8) GameCamera camera{};
    u32 mode_table[16] = {};
    u32 mode_object = 0;
    u32 st = 0;
    static inline float default_fov = 55.0f;
    static u64 mode_fov(u32, u32, u32, u32, u32) { return retf(default_fov); }
    explicit Base(s32 variant = 3) {
        ref<GameWorld>(fx.world).gameCamera.ptr.obj = gaddr(&camera);
        mode_table[LEVEL_MODE_FIELD_OF_VIEW] = ktest::stub_of("test_level_mode_fov", mode_fov);
        mode_object = gaddr(mode_table + 12);  // an object whose first word is its table
        ref<u32>(mode_object) = gaddr(mode_table);
        ref<GameWorld>(fx.world).levelMode.ptr.obj = mode_object;
        st = beh::alloc_state(sizeof(BehaviourStateBase), sp());
        f_00137cd4(st, fx.machine, u32(variant), 0, sp());
    }
    ~Base() { beh::destroy_state(st, sp()); }
    void range(u32 slot, const char16_t* name, float fraction = 0) {
        ClipRange r{};
        cu::wstr_literal(r.name, name, sp());
        const u32 listener = st + STATE_CLIP_RANGE_INTERFACE;
        call_ind(ref<u32>(ref<u32>(listener) + 4 * slot), listener, gaddr(&r), fx.player.addr(),
                 fbits(fraction), sp());
        cu::wstr_free(r.name, sp());
    }
};

TEST(BehaviourStateBase, FindTextAndNumbersInNames) {
    Fixture fx;
    struct Find {
        const char16_t *name, *text;
        s32 at;
    };
    const Find finds[] = {{u"fov_set:75", u"fov_set", 0},
                          {u"a:b:c", u":", 1},
                          {u"abc", u"abcd", -1},
                          {u"abc", u"x", -1},
                          {u"", u"a", -1}};
    for (const Find& f : finds) {
        cu::LocalText n(f.name, sp()), t(f.text, sp());
        EXPECT_EQ(s32(lo32(f_00137d10(gaddr(&n.s), gaddr(&t.s), 0, 0, sp()))), f.at) << narrow(f.name);
    }
    struct Number {
        const char16_t* name;
        float value;
    };
    const std::u16string long_digits = u"x:" + std::u16string(70, u'1');
    const Number numbers[] = {{u"fov_set:75", 75}, {u"fov_set:7 5", 7}, {u"fov:1e2", 100},
                              {u"fov_set:", 0},    {u"12", 12},         {u"fov:-2.5~9", -2.5f},
                              {u"fov:zz", 0}};
    for (const Number& n : numbers) {
        cu::LocalText name(n.name, sp()), sep(u":", sp());
        EXPECT_FLOAT_EQ(asf(lo32(f_00137dac(gaddr(&name.s), gaddr(&sep.s), 0, 0, sp()))), n.value)
            << narrow(n.name);
    }
    cu::LocalText name(long_digits.c_str(), sp()), sep(u":", sp());
    EXPECT_FLOAT_EQ(asf(lo32(f_00137dac(gaddr(&name.s), gaddr(&sep.s), 0, 0, sp()))),
                    float(std::strtod(std::string(63, '1').c_str(), nullptr)));
}

TEST(BehaviourStateBase, FieldOfViewFromClipRanges) {
    Base b;
    b.range(ClipRangeSlot::OnRangeStart, u"fov_set:75");
    EXPECT_FLOAT_EQ(b.camera.fieldOfView, 75.0f);
    b.range(ClipRangeSlot::OnRangeStart, u"other:20");
    EXPECT_FLOAT_EQ(b.camera.fieldOfView, 75.0f);
    struct Blend {
        float fraction, fov;
    };
    for (const Blend& c : {Blend{0, 40}, Blend{1, 80}, Blend{0.25f, 50}}) {
        b.range(ClipRangeSlot::OnRangeProgress, u"fov_blend:40~60~80", c.fraction);
        EXPECT_FLOAT_EQ(b.camera.fieldOfView, c.fov) << c.fraction;
    }
    b.range(ClipRangeSlot::OnRangeProgress, u"fov_set:10", 0.5f);  // not a blend
    EXPECT_FLOAT_EQ(b.camera.fieldOfView, 50.0f);
    b.range(ClipRangeSlot::OnRangeEnd, u"fov_blend:1");
    EXPECT_FLOAT_EQ(b.camera.fieldOfView, 50.0f);
    b.range(ClipRangeSlot::OnRangeEnd, u"fov_reset");
    EXPECT_FLOAT_EQ(b.camera.fieldOfView, 55.0f);
}

// Through the player: a range entered sets the field of view.
TEST(BehaviourStateBase, RangesReportedByThePlayer) {
    Base b;
    animdef::Clip c = Fixture::clip("cam", 0, 100);
    c.ranges.push_back({"fov_set:70", 10, 30});
    b.fx.animate({c});
    cu::LocalText clip(u"cam", sp());
    f_0015fd60(b.st, gaddr(&clip.s), 0, 0, sp());
    f_0015fef0(b.st, 0, 0, 0, sp());
    b.fx.player.step(20);
    EXPECT_FLOAT_EQ(b.camera.fieldOfView, 70.0f);
}

TEST(BehaviourStateBase, VariantClip) {
    Base b(4);
    b.fx.animate({Fixture::clip("idle", 0, 10), Fixture::clip("attack_4", 0, 10)});
    f_0013a0ec(b.st, gaddr(u"attack_%d"), 0, 0, sp());
    EXPECT_EQ(b.fx.player.current(), u"attack_4");
    EXPECT_EQ(ref<BehaviourStateBase>(b.st).variant, 4);
}

void event(u32 st, const char16_t* name, u32 player) {
    ClipEvent e{};
    cu::wstr_literal(e.name, name, sp());
    const u32 listener = st + STATE_CLIP_EVENT_INTERFACE;
    call_ind(ref<u32>(ref<u32>(listener)), listener, gaddr(&e), player, 0, sp());
    cu::wstr_free(e.name, sp());
}

// Device events without a device in the world and unknown names do nothing; a creature event
// reaches the creature's operation (named exactly: a longer name is another event).
TEST(BehaviourStateBase, ClipEventsByName) {
    {
        Base b;
        for (const char16_t* n : {u"device_release", u"device_one", u"device_two", u"device_three",
                                  u"unknown", u"reset_hold_2", u""})
            event(b.st, n, b.fx.player.addr());
    }
    // The camera events reach the creature's camera commands, which set its camera mode (the
    // word at +868 of the boss's object); the others find nothing of theirs (no gate, no nodes)
    // on the test owner and return.
    struct Case {
        const char16_t* name;
        s32 mode;  // the owner's camera mode after the event; 9: untouched
    };
    const Case cases[] = {{u"grab", 9},     {u"throw", 9},    {u"reset_hold", 0}, {u"release_hold", 1},
                          {u"action_a", 2}, {u"action_b", 3}, {u"phase_step", 9}};
    for (const Case& c : cases) {
        static Base* b = nullptr;
        const auto r = childstop::run(
            [&c] {
                b = new Base;
                ref<s32>(b->fx.owner + 868) = 9;
                event(b->st, c.name, b->fx.player.addr());
            },
            [] { std::printf("mode=%d\n", ref<s32>(b->fx.owner + 868)); });
        EXPECT_EQ(r.status, 0) << narrow(c.name) << r.err;
        EXPECT_NE(r.out.find("mode=" + std::to_string(c.mode) + "\n"), std::string::npos)
            << narrow(c.name) << r.out;
    }
}

}  // namespace
