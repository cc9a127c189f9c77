// The prop-row level scene: after the common scene set-up it keeps one named node, builds a row
// of six props from randomly chosen numbered templates of the scene model, and starts a looping
// timed counter from the tuning record; its teardown releases every node it holds.
#include "game/camera/animation_layout.h"
#include "game/camera/levelscene/level_scene_layout.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "game/world/game_world_layout.h"

namespace {

// The level scene base (table, owning world, scene holder), then the fields of the prop row.
struct PropRowScene {
    u32 vtable;
    u32 world;  // GameWorld
    SceneHolder holder;
    u32 keptNode;  // counted Node
    TimeCounter counter;
    u32 templates[4];  // counted Nodes
    u32 props[6];      // counted Nodes
    float positions[6];
    u8 countdownRunning;
    u8 pad[3];
    s32 countdownTime;
    u32 tintColour;
};
static_assert(offsetof(PropRowScene, keptNode) == 76 && offsetof(PropRowScene, templates) == 96);
static_assert(offsetof(PropRowScene, positions) == 136 && sizeof(PropRowScene) == 172);

constexpr char16_t kKeptNodeName[] = u"prop_row";
constexpr char16_t kTemplatePrefix[] = u"prop_template_";
constexpr float FIRST_POSITION = -240.0f, SPACING = 80.0f;
constexpr u32 TUNING_COUNTER_DURATION = 203;  // 32-bit fields from 0
constexpr u32 COUNTER_CURVE = 14;
constexpr u32 COUNTER_LOOPING = 2;

PropRowScene& scene_at(u32 a) { return ref<PropRowScene>(a); }

}  // namespace

// set up (scene, arguments of the common set-up)
GUEST_FN(f_0004bbac) {
    f_0004a870(r0, r1, r2, r3, sp);
    PropRowScene& s = scene_at(r0);
    const GameWorld& world = ref<GameWorld>(s.world);
    {
        cu::LocalText name(kKeptNodeName, sp);
        const u32 kept = lo32(f_00058e54(name.addr(), world.levelRoot, 0, 0, sp));
        if (kept != s.keptNode) scene::counted_store(s.keptNode, kept, sp);
    }
    for (u32 i = 0; i < 4; i++) {
        WString name{};
        cu::wstr_literal(name, kTemplatePrefix, sp);
        f_0004bb28(gaddr(&name), u32('1' + i), 0, 0, sp);
        const u32 found = lo32(f_0005984c(r0 + offsetof(PropRowScene, holder), gaddr(&name), 1, 0, sp));
        scene::add_ref(found, sp);
        u32 component = world.fogA;
        scene::add_ref(component, sp);
        f_0005bf68(found, gaddr(&component), 0, 0, sp);
        scene::release(component, sp);
        scene::counted_store(s.templates[i], found, sp);
        scene::release(found, sp);
        cu::wstr_free(name, sp);
    }
    for (u32 k = 0; k < 6; k++) {
        const float x = FIRST_POSITION + SPACING * float(k);
        const s32 r = s32(lo32(f_00230b70(0, 4, 0, 0, sp)));
        const u32 source = r >= 0 && r < 4 ? s.templates[r] : 0;
        const u32 copy = source ? lo32(f_00368efc(source, 0, 0, 0, sp)) : 0;
        scene::counted_store(s.props[k], copy, sp);
        s.positions[k] = x;
        if (!copy) continue;
        f_0036bc00(copy, fbits(x), fbits(0.0f), fbits(0.0f), sp);
        f_0036280c(world.levelRoot, copy, 0, 0, sp);
    }
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    f_00054a18(r0 + offsetof(PropRowScene, counter), ref<u32>(tuning + 4 * TUNING_COUNTER_DURATION),
               COUNTER_CURVE, COUNTER_LOOPING, sp);
    return ret(r0);
}

// deleting destructor (scene)
GUEST_FN(f_0004c1a4) {
    PropRowScene& s = scene_at(r0);
    s.vtable = gaddr(vt_SegmentScene);
    for (u32 k = 6; k-- > 0;) {
        scene::release(s.props[k], sp);
        s.props[k] = 0;
    }
    for (u32 i = 4; i-- > 0;) {
        scene::release(s.templates[i], sp);
        s.templates[i] = 0;
    }
    scene::release(s.keptNode, sp);
    s.keptNode = 0;
    f_0004a5e8(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}
