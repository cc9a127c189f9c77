// The play screen's touch layout over a recording player: the regions, the chains and the order
// and fields of every handler after set-up, touch streams turned into the player's commands, the
// switches the in-game controller uses, and a second set-up replacing the first.
#include <cstring>
#include <new>

#include "game/controls/touch/touch_layout.h"
#include "game/core/heap.h"
#include "game/world/screen_scale.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

constexpr s32 W = 800, H = 480;

struct Rig {
    alignas(8) u8 controls[GAME_TOUCH_CONTROLS_SIZE] = {};
    alignas(8) u8 world[256] = {};
    Receiver player;
    FakeObject display{"display"};
    u32 screen[32] = {};
    u32 screen_ptr = 0;
    SharedPtr saved_display{};
    u32 app = 0;

    Rig() {
        ensure_environment();
        g_screen_scale.scale = 1.0f;
        g_screen_scale.aspect = 1.0f;
        const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        auto ti = [&](u32 o, s32 v) { ref<s32>(t + o) = v; };
        auto tf = [&](u32 o, float v) { ref<float>(t + o) = v; };
        tf(448, 0.5f);
        ti(248, 30), ti(136, 31), ti(144, 32);
        ti(456, 60), ti(460, 100), ti(464, 300);
        ti(376, 20), ti(380, 40), ti(384, 50), ti(388, 60), ti(392, 70);
        tf(416, 2.0f), tf(420, 3.0f);
        ti(424, 250), tf(428, 0.7f), tf(432, 0.05f), tf(436, 0.9f), tf(440, 1.5f);
        ti(3264, 10), ti(3268, 20), ti(3272, 300), ti(3276, 200);
        tf(3252, 0.8f), ti(3256, 40), ti(3260, 400);
        tf(3324, 0.6f), ti(3328, 45), ti(3332, 450);
        ti(468, 30), ti(472, 10);
        screen[16] = W;
        screen[17] = H;
        screen_ptr = gaddr(screen);
        display.answers[6] = gaddr(&screen_ptr);
        app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
        saved_display = ref<SharedPtr>(app + 12);
        ref<SharedPtr>(app + 12) = {display.addr(), 0};
        ref<u32>(gaddr(world) + 212) = player.addr();
        ref<u32>(gaddr(world) + 184) = ref<u32>(gaddr(world) + 188) = gaddr(world) + 184;  // no entities
        f_00081c54(addr(), 0, 0, 0, sp());
    }
    ~Rig() {
        vcall(addr(), HANDLER_DESTROY, 0, 0, 0, sp());
        ref<SharedPtr>(app + 12) = saved_display;
    }
    u32 addr() { return gaddr(controls); }
    void set_up() { f_000816f4(addr(), gaddr(world), 0, 0, sp()); }
    u32 member(u32 offset) { return ref<u32>(addr() + offset); }
    std::vector<u32> elements(u32 chain) {
        std::vector<u32> out;
        const HandlerChain& c = ref<HandlerChain>(chain);
        for (u32 e = c.begin; e != c.end; e += 12) out.push_back(ref<u32>(e));
        return out;
    }
    bool send(s32 kind, s32 x, s32 y, s32 finger = 0) {
        TouchPointEvent e{0, kind, x, y, finger, 0};
        return (lo32(vcall(addr(), HANDLER_HANDLE, gaddr(&e), 0, 0, sp())) & 0xFF) != 0;
    }
    // Commands the player received other than the gestures offered to it directly.
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const Posted& p : player.got) {
            if (p.kind() == TOUCH_ACTION) out.push_back("action " + std::to_string(p.word(8)));
            if (p.kind() == TOUCH_STICK) out.push_back("stick " + std::to_string(p.word(8)));
        }
        return out;
    }
};

s32 word(u32 obj, u32 offset) { return ref<s32>(obj + offset); }

}  // namespace

// Construction makes all seventeen member slots empty pointers, each with a block of its own, and
// leaves every slot's third word as it was.
TEST(TouchControlScheme, ConstructionEmptiesEverySlotAndLeavesItsThirdWord) {
    ensure_environment();
    alignas(8) u8 controls[GAME_TOUCH_CONTROLS_SIZE];
    std::memset(controls, 0xCD, sizeof controls);
    const u32 self = gaddr(controls);
    f_00081c54(self, 0, 0, 0, sp());
    for (u32 o = 32; o <= 224; o += 12) {
        SCOPED_TRACE(o);
        EXPECT_EQ(ref<SharedPtr>(self + o).obj, 0u);
        EXPECT_NE(ref<SharedPtr>(self + o).ctrl, 0u);
        EXPECT_NE(ref<SharedPtr>(self + o).ctrl, 0xCDCDCDCDu);
        EXPECT_EQ(ref<u32>(self + o + 8), 0xCDCDCDCDu);
    }
    vcall(self, HANDLER_DESTROY, 0, 0, 0, sp());
}

TEST(TouchControlScheme, SetUpBuildsRegionsChainsAndHandlersInOrder) {
    Rig rig;
    rig.set_up();
    const u32 self = rig.addr();
    const RectRegion& left = ref<RectRegion>(rig.member(32));
    const RectRegion& right = ref<RectRegion>(rig.member(44));
    EXPECT_EQ(std::vector<s32>({left.x, left.y, left.width, left.height}), std::vector<s32>({0, 0, 400, H}));
    EXPECT_EQ(std::vector<s32>({right.x, right.y, right.width, right.height}),
              std::vector<s32>({400, 0, 400, H}));
    // Swipe areas: the same rectangle twice, separate and disabled; the buttons disabled.
    for (u32 o : {56u, 68u}) {
        const RectRegion& s = ref<RectRegion>(rig.member(o));
        EXPECT_EQ(std::vector<s32>({s.x, s.y, s.width, s.height, s.head.enabled}),
                  std::vector<s32>({10, 20, 300, 200, 0}));
    }
    EXPECT_NE(rig.member(56), rig.member(68));
    const s32 radii[3] = {30, 31, 32};
    for (u32 k = 0; k < 3; k++) {
        const CircleRegion& c = ref<CircleRegion>(rig.member(80 + 12 * k));
        EXPECT_EQ(std::vector<s32>({c.cx, c.cy, c.radius, c.head.enabled}),
                  std::vector<s32>({0, 0, radii[k], 0}));
    }
    EXPECT_EQ(lo32(f_0007dfd0(self, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0007e080(self, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0007e028(self, 0, 0, 0, sp())), 0u);

    // Chains: the base chain holds the main chain; the secondary the two movement sticks.
    const u32 main = rig.member(164), second = rig.member(176);
    EXPECT_EQ(rig.elements(ref<ChainOwner>(self).chain.obj), std::vector<u32>{main});
    const std::vector<u32> m = rig.elements(main);
    ASSERT_EQ(m.size(), 18u);
    EXPECT_EQ(rig.elements(second), (std::vector<u32>{rig.member(212), rig.member(224)}));
    EXPECT_EQ(m[2], rig.member(116));
    EXPECT_EQ(m[4], rig.member(128));
    EXPECT_EQ(m[8], rig.member(188));
    EXPECT_EQ(m[9], rig.member(200));
    EXPECT_EQ(m[14], rig.member(140));
    EXPECT_EQ(m[15], rig.member(152));
    EXPECT_EQ(m[16], rig.member(212));
    EXPECT_EQ(m[17], rig.member(224));
    // The classes in order, by their tables.
    const std::vector<int> same_class = {0, 1, 0, 1, 0, 5, 5, 5, 8, 9, 5, 5, 12, 12, 14, 15, 14, 14};
    for (size_t i = 0; i < m.size(); i++)
        EXPECT_EQ(ref<u32>(m[i]), ref<u32>(m[same_class[i]])) << "element " << i;
    EXPECT_NE(ref<u32>(m[0]), ref<u32>(m[1]));

    const u32 p = rig.player.addr();
    // Row by row: {receiver +8, a field, its value}.
    struct Field {
        int row;
        u32 offset;
        s32 value;
    } fields[] = {
        {0, 8, s32(p)},       {0, 12, s32(self)},
        {1, 56, 13},          {1, 28, 40},
        {1, 32, 400},         {2, 8, s32(m[1])},
        {2, 12, s32(second)}, {3, 56, 14},
        {3, 28, 45},          {3, 32, 450},
        {4, 8, s32(m[3])},    {5, 28, TOUCH_TAP},
        {5, 32, 11},          {6, 32, 10},
        {7, 32, 7},           {9, 8, s32(p)},
        {9, 16, 7},           {9, 24, 250},
        {10, 28, TOUCH_TAP},  {10, 32, 6},
        {11, 28, 1004},       {11, 32, 8},
        {12, 16, 12},         {12, 24, 500},
        {13, 16, 12},         {14, 64, 5},
        {15, 16, 4},          {16, 64, 1},
        {16, 48, 20},         {16, 60, 50},
        {16, 84, 60},         {16, 88, H - 70},
        {17, 64, 3},          {8, 16, s32(rig.world[0] * 0) + s32(gaddr(rig.world))},
    };
    for (const Field& f : fields) EXPECT_EQ(word(m[f.row], f.offset), f.value) << f.row << "+" << f.offset;
    // Bytes of the trackers and sticks.
    EXPECT_EQ(std::vector<u8>({ref<u8>(m[0] + 318), ref<u8>(m[0] + 319)}), std::vector<u8>({1, 0}));
    EXPECT_EQ(std::vector<u8>({ref<u8>(m[2] + 316), ref<u8>(m[2] + 318), ref<u8>(m[2] + 319)}),
              std::vector<u8>({1, 0, 1}));
    EXPECT_EQ(
        std::vector<u8>({ref<u8>(m[14] + 29), ref<u8>(m[14] + 68), ref<u8>(m[16] + 44), ref<u8>(m[17] + 68)}),
        std::vector<u8>({1, 1, 1, 1}));
    EXPECT_EQ(ref<u8>(m[15] + 4), 0);  // tilt look off
    EXPECT_EQ(ref<u8>(m[15] + 20), 1);
    EXPECT_FLOAT_EQ(ref<float>(m[15] + 32), 2.0f);
    EXPECT_FLOAT_EQ(ref<float>(m[9] + 28), 0.7f);
    EXPECT_FLOAT_EQ(ref<float>(m[12] + 44), 0.9f);
    EXPECT_NE(ref<float>(m[12] + 36), ref<float>(m[13] + 36));  // two different axes
    // Regions are shared with their slots.
    EXPECT_EQ(ref<u32>(m[2] + 16), rig.member(56));
    EXPECT_EQ(ref<u32>(m[5] + 16), rig.member(80));
    EXPECT_EQ(ref<u32>(m[14] + 16), rig.member(44));
    EXPECT_EQ(ref<u32>(m[16] + 16), rig.member(32));
    // The fire circle and the right half without it.
    const CircleRegion& fire = ref<CircleRegion>(ref<u32>(m[11] + 16));
    const u32 d = lo32(f_00370f5c(0, 0, 0, 0, sp()));
    EXPECT_EQ(fire.cx, s32(float(d)) / 2 + 100);
    EXPECT_EQ(std::vector<s32>({fire.cy, fire.radius}), std::vector<s32>({300, 60}));
    const CombinedRegion& rmf = ref<CombinedRegion>(ref<u32>(m[10] + 16));
    EXPECT_EQ(rmf.operation, 2);
    EXPECT_EQ(rmf.first.ptr.obj, rig.member(44));
    EXPECT_EQ(rmf.second.ptr.obj, ref<u32>(m[11] + 16));
}

TEST(TouchControlScheme, TouchStreamsBecomePlayerCommands) {
    Rig rig;
    rig.set_up();
    const CircleRegion& fire = ref<CircleRegion>(ref<u32>(rig.elements(rig.member(164))[11] + 16));
    struct Case {
        const char* name;
        std::function<void(Rig&)> script;
        std::vector<std::string> expected;
    } cases[] = {
        {"tap on the right half", [](Rig& r) { r.send(1001, 600, 50); }, {"action 6"}},
        {"tap in the fire circle", [&](Rig& r) { r.send(1001, fire.cx, fire.cy); }, {}},
        {"double tap in the fire circle", [&](Rig& r) { r.send(1004, fire.cx, fire.cy); }, {"action 8"}},
        {"tap on the left half", [](Rig& r) { r.send(1001, 100, 50); }, {}},
        {"left-half drag moves by the stick",
         [](Rig& r) {
             r.send(TOUCH_DOWN, 100, 300, 0);
             r.send(TOUCH_MOVE, 140, 300, 0);
             r.send(TOUCH_UP, 140, 300, 0);
         },
         {"stick 1", "stick 1", "stick 1"}},
        {"right-half drag looks and turns",
         [](Rig& r) {
             r.send(TOUCH_DOWN, 600, 300, 1);
             r.send(TOUCH_MOVE, 620, 300, 1);
         },
         {"stick 5", "stick 3"}},
        {"enabled button",
         [](Rig& r) {
             f_0007e12c(r.addr(), 1, 0, 0, sp());
             f_0007d320(r.addr(), 300, 100, 0, sp());
             r.send(1001, 310, 100);
         },
         {"action 10"}},
    };
    for (const Case& c : cases) {
        rig.player.got.clear();
        c.script(rig);
        EXPECT_EQ(rig.commands(), c.expected) << c.name;
    }
    // Taps are offered to the player itself first; when it takes them, no command follows.
    rig.player.got.clear();
    rig.player.consume = true;
    EXPECT_TRUE(rig.send(1001, 600, 50));
    EXPECT_EQ(rig.player.kinds(), std::vector<s32>{1001});
}

TEST(TouchControlScheme, SwitchesLookModeInvertAndNeutralZone) {
    Rig rig;
    const u32 self = rig.addr();
    // Before set-up every slot is empty: switches change nothing and getters answer 0.
    f_0007e0d8(self, 1, 0, 0, sp());
    f_0007e1d4(self, 1, 0, 0, sp());
    f_0007e23c(self, 1, 0, 0, sp());
    f_0007d5ec(self, 1, 0, 0, sp());
    EXPECT_EQ(lo32(f_0007dfd0(self, 0, 0, 0, sp())), 0u);
    rig.set_up();
    f_0007e0d8(self, 1, 0, 0, sp());
    EXPECT_EQ(lo32(f_0007dfd0(self, 0, 0, 0, sp())), 1u);
    f_0007e180(self, 1, 0, 0, sp());
    EXPECT_EQ(lo32(f_0007e028(self, 0, 0, 0, sp())), 1u);

    // The second swipe area's switch sets the first tracker's pass-through byte.
    const u32 tracker1 = rig.member(116), tracker2 = rig.member(128);
    struct Case {
        fn_t fn;
        u32 value;
        u8 swipe1, swipe2, pass1;
    } cases[] = {
        {f_0007e1d4, 1, 0, 1, 1}, {f_0007e23c, 1, 1, 1, 1}, {f_0007e1d4, 0, 1, 0, 0},
        {f_0007e23c, 0, 0, 0, 0}, {f_0007e1d4, 5, 0, 5, 1},
    };
    for (const Case& c : cases) {
        c.fn(self, c.value, 0, 0, sp());
        EXPECT_EQ(std::vector<u8>(
                      {ref<u8>(rig.member(56) + 8), ref<u8>(rig.member(68) + 8), ref<u8>(tracker1 + 318)}),
                  std::vector<u8>({c.swipe1, c.swipe2, c.pass1}));
        EXPECT_EQ(ref<u8>(tracker2 + 318), 0);
    }

    // Look mode: touch look or tilt look, both reset, tilt recalibrated.
    const u32 look = rig.member(140), tilt = rig.member(152);
    for (u32 mode : {1u, 0u, 2u}) {
        ref<float>(tilt + 24) = 9.0f;
        f_0007d5ec(self, mode, 0, 0, sp());
        EXPECT_EQ(ref<u8>(look + 4), mode == 0 ? 1 : 0) << mode;
        EXPECT_EQ(ref<u8>(tilt + 4), u8(mode)) << mode;
        EXPECT_NE(ref<float>(tilt + 24), 9.0f) << mode;
    }
    // Invert: the two look handlers and the turn stick.
    f_000816a0(self, 1, 0, 0, sp());
    EXPECT_EQ(std::vector<u8>({ref<u8>(look + 80), ref<u8>(tilt + 40), ref<u8>(rig.member(224) + 80)}),
              std::vector<u8>({1, 1, 1}));
    // A tick refreshes the move stick's neutral zone from the player's choice.
    // The world's target now a player object large enough to hold that byte.
    const u32 move = rig.member(212);
    alignas(8) static u8 player_memory[600] = {};
    ktest::FakeObject* player = new (player_memory) ktest::FakeObject("large player");
    ref<u32>(gaddr(rig.world) + 212) = player->addr();
    ref<u8>(player->addr() + 493) = 1;
    TouchTickEvent t = tick(16);
    vcall(self, HANDLER_HANDLE, gaddr(&t), 0, 0, sp());
    EXPECT_EQ(ref<s32>(move + 48), 40);
    ref<u8>(player->addr() + 493) = 0;
    f_00081608(self, 0, 0, 0, sp());
    EXPECT_EQ(ref<s32>(move + 48), 20);
    ref<u32>(gaddr(rig.world) + 212) = rig.player.addr();
    player->~FakeObject();
}

TEST(TouchControlScheme, SecondSetUpReplacesEverything) {
    Rig rig;
    rig.set_up();
    SharedPtr old_main{};
    shared_copy(old_main, ref<SharedPtr>(rig.addr() + 164));
    const u32 old_left = rig.member(32);
    rig.set_up();
    EXPECT_NE(rig.member(164), old_main.obj);
    EXPECT_NE(rig.member(32), old_left);
    EXPECT_EQ(ref<u32>(old_main.ctrl + 4), 1u);  // only this test holds the old chain
    EXPECT_EQ(rig.elements(ref<ChainOwner>(rig.addr()).chain.obj), std::vector<u32>{rig.member(164)});
    EXPECT_EQ(rig.elements(rig.member(164)).size(), 18u);
    shared_release(old_main, sp());
}

// A set-up that replaces the last one (each level's start) gives back every block the last one
// took: its regions and chains, and each handler through its own deleting destructor. (Blocks are
// counted: the sizes of some differ from one set-up to the next.)
TEST(TouchControlScheme, ASetUpReplacingTheLastGivesBackWhatItTook) {
    Rig rig;
    rig.set_up();
    rig.set_up();  // the first replacement makes what the run keeps
    Heap& heap = ref<Heap>(g_global_heap);
    const u32 before = heap::usage(heap, sp()).blocks;
    for (int i = 0; i < 3; i++) rig.set_up();
    EXPECT_EQ(heap::usage(heap, sp()).blocks, before);
}
