// The controller's command handler over a stand-in player (an object that records its virtual
// calls, with the player's fields behind it): the control lock, the index range and the modal
// modes, the aim request of the aim code, the screen layer's first taker of the back code, the
// action events, weapon cycling's order and the centre taps' value words.
#include <cstdlib>
#include <vector>

#include "../../screens/screen_test_util.h"
#include "../../world/world_test_util.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_layout.h"
#include "game/player/player_support.h"

namespace {

using worldtest::sp;

// A recording object with room for the player's fields behind it.
struct StandInPlayer {
    ktest::FakeObject object{"player"};
    u8 room[sizeof(Player)] = {};
    u32 addr() { return object.addr(); }
    Player& p() { return ref<Player>(addr()); }
};
static_assert(offsetof(Player, controlLocks) > sizeof(ktest::FakeObject));

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        k->world = w.addr();
        w.g->target.ptr.obj = player.addr();
        player.p().currentSlot = 0;
        // The records live on the handler's stack: read them during the call.
        player.object.hook = [this](u32 slot, u32 e, u32, u32, u32) -> u64 {
            if (slot == 2 && ref<s32>(e + 4) == EVENT_ACTION) offered.push_back(ref<s32>(e + 8));
            return 0;
        };
    }
    void TearDown() override {
        w.g->target.ptr.obj = 0;
        std::free(k);
    }
    void command(s32 code, s32 phase = 0) { f_0007541c(gaddr(k), u32(code), u32(phase), 0, sp()); }
    // Action codes offered to the player since the last look, in order.
    std::vector<s32> actions() {
        std::vector<s32> out;
        out.swap(offered);
        return out;
    }
    std::vector<s32> offered;
    InGameController* k = nullptr;
    worldtest::BareWorld w;
    StandInPlayer player;
};

TEST_F(Commands, IndexedCommandsOfferTheirActionsUnlessLockedModalOrOutOfRange) {
    struct Row {
        s32 code;
        std::vector<s32> expected;
    };
    const Row rows[] = {{6, {10}}, {14, {12}}, {15, {}}, {9, {8}}, {16, {}}, {-1, {}}};
    for (const Row& r : rows) {
        command(r.code);
        EXPECT_EQ(actions(), r.expected) << r.code;
    }
    player.p().aimMode = 1;
    command(15);
    command(8);
    EXPECT_EQ(actions(), (std::vector<s32>{7, 6})) << "aiming: the alternative actions";
    command(9);
    EXPECT_TRUE(actions().empty()) << "aiming without a finished tool";
    alignas(8) u8 tool[WEAPON_COMPLETED + 4] = {};
    tool[WEAPON_COMPLETED] = 1;
    player.p().slots[PLAYER_TOOL_SLOT] = gaddr(tool);
    command(9);
    EXPECT_EQ(actions(), std::vector<s32>{11}) << "aiming with a finished tool: the tool's action";
    player.p().slots[PLAYER_TOOL_SLOT] = 0;
    player.p().aimMode = 0;

    player.p().controlLocks = 0x80;
    command(6);
    EXPECT_TRUE(actions().empty()) << "the control lock blocks every indexed command";
    player.p().controlLocks = 0;
    k->mode = ControllerMode::Pause;
    command(6);
    EXPECT_TRUE(actions().empty()) << "modal";
}

// The fire command offers what the HUD's flags ask for (fire before the alternative), else fire
// when the player is able to in a state that allows it, marking that it did.
TEST_F(Commands, TheFireCommandOffersWhatTheHudOrThePlayerAllows) {
    const struct {
        u8 fire_flag, alternate_flag, able;
        s32 state;
        std::vector<s32> expected;
        u8 marked;
    } rows[] = {
        {1, 0, 0, 0, {14}, 0}, {0, 1, 0, 0, {13}, 0}, {1, 1, 1, 0, {14}, 0}, {0, 0, 1, 0, {14}, 1},
        {0, 0, 1, 6, {14}, 1}, {0, 0, 1, 3, {}, 0},   {0, 0, 0, 0, {}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << int(r.fire_flag) << int(r.alternate_flag) << " able "
                                        << int(r.able) << " state " << r.state);
        k->hudFlagC = r.fire_flag;
        k->hudFlagB = r.alternate_flag;
        k->hudFlagD = 0;
        player.p().abilityFlag = r.able;
        player.p().state = r.state;
        command(5);
        EXPECT_EQ(actions(), r.expected);
        EXPECT_EQ(k->hudFlagD, r.marked);
    }
}

TEST_F(Commands, TheAimCodeRecordsTheHoldRequestByPhase) {
    for (s32 phase : {0, -1, 1}) {
        command(100, phase);
        EXPECT_EQ(player.p().savedAimMode, phase == -1 ? 0 : 1) << phase;
    }
    w.g->target.ptr.obj = 0;
    player.p().savedAimMode = 7;
    command(100, 0);
    EXPECT_EQ(player.p().savedAimMode, 7) << "no player, no effect";
}

TEST_F(Commands, TheBackCodeStopsAtTheFirstNameTheScreenLayerTakes) {
    screentest::FakeApp app{800, 480};
    ktest::FakeObject layer("layer");
    app.app.base.screen_layer.ptr = {layer.addr(), 0};
    std::vector<std::u16string> offered;
    bool take = true;
    layer.hook = [&](u32 slot, u32 e, u32, u32, u32) -> u64 {
        if (slot != 2) return 0;
        const WString& n = ref<NamedEventRecord>(e).name;
        offered.emplace_back(ptr<char16_t>(n.begin), wstring_length(n));
        return take ? 1 : 0;
    };
    command(101);
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"back"}));
    take = false;
    offered.clear();
    command(101);
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"back", u"cancel"})) << "neither taken: both offered";
}

}  // namespace
