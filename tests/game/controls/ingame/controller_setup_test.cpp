// The in-game controller's one-time set-up over an empty HUD (no asset file, no layouts in this
// process): it still leaves the controller owned by its play state, in mode 0, seven panels made
// and four weapon-button entries; and the list-owning helper's deleting destructor.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../screens/screen_test_util.h"
#include "../../shell/child_stop.h"
#include "../../world/world_test_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

namespace {

using worldtest::sp;

TEST(ControllerSetUp, AnEmptyHudStillSettlesInModeZeroWithItsPanels) {
    worldtest::ensure_environment();
    const auto r = childstop::run([] {
        screentest::FakeApp app{640, 360};
        auto* k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        s32 owner[3] = {0, 640, 360};
        f_0006f84c(gaddr(k), 0, 0, 0, sp());
        k->mode = ControllerMode::Pause;
        f_00076560(gaddr(k), gaddr(owner), 0, 0, sp());
        int panels = 0;
        for (const SharedSlot* p :
             {&k->panelState[0], &k->panelState[1], &k->panelState[2], &k->panelState[3],
              &k->weaponPanelState, &k->actionPanelState, &k->confirmPanelState})
            panels += p->ptr.obj != 0;
        const u32 buttons = (k->weaponButtons.end - k->weaponButtons.begin) / sizeof(WeaponButtonEntry);
        std::printf("owner=%d mode=%d mask=%u panels=%d buttons=%u back=%d\n", k->playState == gaddr(owner),
                    k->mode, k->hudPanelMask, panels, buttons,
                    ref<ChainOwner>(gaddr(k->touchLook)).word8 == gaddr(k));
        f_0006f2a8(gaddr(k), 0, 0, 0, sp());
        std::free(k);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The final change to mode 0 runs its enter actions: with no world the HUD is hidden, so the
    // first panel's bit goes off again.
    EXPECT_NE(r.out.find("owner=1 mode=0 mask=0 panels=7 buttons=4 back=1"), std::string::npos)
        << r.out << r.err;
}

// Mode 14 entered with no prompt ends on its first update, towards the saved mode: a controller
// built over a heap block holding leftovers must not take those as its next mode.
TEST(ControllerSetUp, APromptModeWithNoPromptReturnsToPlay) {
    worldtest::ensure_environment();
    const auto r = childstop::run([] {
        screentest::FakeApp app{640, 360};
        auto* k = static_cast<InGameController*>(std::malloc(sizeof(InGameController)));
        std::memset(k, 0xCD, sizeof *k);
        // The owner is read as the play state it stands for (its fade among others): a zeroed block
        // of that size with the display's width and height.
        std::vector<s32> owner(PLAY_STATE_SIZE / sizeof(s32), 0);
        owner[1] = 640, owner[2] = 360;
        f_0006f84c(gaddr(k), 0, 0, 0, sp());
        f_00076560(gaddr(k), gaddr(owner.data()), 0, 0, sp());
        worldtest::BareWorld w;
        k->world = w.addr();
        f_00072e24(gaddr(k), ControllerMode::Prompt, 0, 0, sp());
        std::printf("entered=%d\n", k->mode);
        for (int frame = 0; frame < 100; frame++) f_00074364(gaddr(k), 16, 0, 0, sp());
        std::printf("mode=%d\n", k->mode);
        k->world = 0;
        f_0006f2a8(gaddr(k), 0, 0, 0, sp());
        std::free(k);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("entered=14"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mode=0\n"), std::string::npos) << r.out << r.err;
}

TEST(ControllerSetUp, TheListHelperFreesEveryNodeAndItsReference) {
    worldtest::ensure_environment();
    struct Node {
        u32 next, prev;
        SharedPtr item;
    };
    ktest::FakeObject items[3];
    const u32 head = cu::global_new(sizeof(Node), sp());
    u32 last = head;
    for (auto& item : items) {
        const u32 n = cu::global_new(sizeof(Node), sp());
        ref<Node>(n).prev = last;
        ref<Node>(last).next = n;
        cu::shared_empty(ref<Node>(n).item, sp());
        ref<Node>(n).item.obj = item.addr();  // the last share: releasing deletes the item
        last = n;
    }
    ref<Node>(last).next = head;
    ref<Node>(head).prev = last;
    const u32 helper = cu::global_new(8, sp());
    ref<u32>(helper) = 0;
    ref<u32>(helper + 4) = head;
    ktest::clear_calls();
    f_0006eac4(helper, 0, 0, 0, sp());
    for (auto& item : items) EXPECT_EQ(ktest::calls_of(item.addr(), HANDLER_DELETE).size(), 1u) << item.name;
}

// A weapon slot chosen on a set-up HUD (its four button entries), itself or by the slot's named
// event, tells the player that slot, not how far the walk over the buttons went: a player busy
// with its weapon keeps it as the next.
TEST(ControllerSetUp, TheChosenWeaponSlotIsTheOneThePlayerIsTold) {
    worldtest::ensure_environment();
    const auto r = childstop::run([] {
        screentest::FakeApp app{640, 360};
        auto* k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        s32 owner[3] = {0, 640, 360};
        f_0006f84c(gaddr(k), 0, 0, 0, sp());
        k->mode = ControllerMode::Pause;
        f_00076560(gaddr(k), gaddr(owner), 0, 0, sp());
        auto* world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
        auto* player = static_cast<Player*>(std::calloc(1, sizeof(Player)));
        std::vector<u8> weapon(4096, 1);  // completed
        world->target.ptr.obj = gaddr(player);
        const u32 saved_world = k->world;
        k->world = gaddr(world);
        std::printf("entries=%u",
                    (k->weaponButtons.end - k->weaponButtons.begin) / u32(sizeof(WeaponButtonEntry)));
        // Two roads: the selection itself, and the slot's named event in play (mode 1).
        for (bool named : {false, true}) {
            std::printf(named ? " named" : " direct");
            for (u32 slot = 0; slot < 4; slot++) {
                for (u32 i = 0; i < PLAYER_WEAPON_SLOTS; i++) player->slots[i] = gaddr(weapon.data());
                player->state = 7;  // busy with the weapon in hand
                player->currentSlot = slot == 0 ? 1 : 0;
                player->pendingSlot = -1;
                if (named) {
                    k->mode = 1;
                    NamedEventRecord e{};
                    e.kind = EVENT_NAMED;
                    const std::u16string name(hud::kWeaponSlots[slot]);
                    f_00348210(gaddr(&e.name.alloc), 0, 0, 0, sp());
                    f_0003dbb0(gaddr(&e.name), gaddr(name.data()), gaddr(name.data() + name.size()), 0, sp());
                    f_00074a00(gaddr(k), gaddr(&e), 0, 0, sp());
                    f_00048dc4(gaddr(&e.name), 0, 0, 0, sp());
                } else {
                    f_0006a2ec(gaddr(k), slot, 0, 0, sp());
                }
                std::printf(" %u:%d", slot, player->pendingSlot);
            }
        }
        std::printf("\n");
        k->world = saved_world;
        f_0006f2a8(gaddr(k), 0, 0, 0, sp());
        std::free(player);
        std::free(world);
        std::free(k);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("entries=4 direct 0:0 1:1 2:2 3:3 named 0:0 1:1 2:2 3:3\n"), std::string::npos)
        << r.out << r.err;
}

}  // namespace
