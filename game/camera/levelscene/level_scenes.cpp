// The level scene objects: the scene of every level loads the level's M3G scene, puts the play
// state's text page on the level's sign textures, places a copy of a template node for every
// level node description (handing each to the zone culler and to the world), and resets the
// level from the save. The segment scene also scrolls an endless row of scene segments under a
// fading grey tint and runs a countdown once the last entity of a given kind is gone.
#include "game/camera/culling/culling_layout.h"
#include "game/camera/levelscene/level_scene_layout.h"
#include "game/camera/ordered_tables.h"
#include "game/core/sync_types.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Library literals: the default scene file, the level name that keeps it, the tag of sign
// textures, the segment scene's start node and the scene's log channel name.
constexpr char16_t kDefaultSceneFile[] = u"scene_default.m3g";
constexpr char16_t kDefaultLevelName[] = u"default";
constexpr char16_t kSignTag[] = u"sign";
constexpr char16_t kStartNodeName[] = u"start";

// Library constants: the transform's last-row words c0 and c1; the grey level's K1 and K2; the
// segment step's K3; the threshold L below which a segment wraps by W; the first offsets.
constexpr float kC0 = 0.0f;
constexpr float kC1 = 1.0f;
constexpr float kGreyOne = 1.0f;
constexpr float kGreyScale = 255.0f;
constexpr float kStepFactor = 0.001f;
constexpr float kWrapBelow = -240.0f;
constexpr float kWrapBy = 480.0f;
constexpr float kFirstOffset = 0.0f;

constexpr u32 kWhite = 0xFFFFFFFF;
constexpr s32 kCountdownDone = 5000;
constexpr s32 kCountdownKind = 88;  // the entity type whose absence starts the countdown
constexpr u32 kLoadFlags = 32;
constexpr u32 kPlayerStartState = 27;
constexpr s32 GROUP_CLASS = 9;

// Tuning record fields.
constexpr u32 TUNING_CAMERA_NEAR = 512, TUNING_CAMERA_FAR = 516;
constexpr u32 TUNING_FOG_NEAR = 888, TUNING_FOG_FAR = 892, TUNING_FOG_COLOUR = 936;
constexpr u32 TUNING_SEGMENT_FOG_NEAR = 940, TUNING_SEGMENT_FOG_FAR = 944, TUNING_SEGMENT_FOG_COLOUR = 948;
constexpr u32 TUNING_SEGMENT_SPEED = 808, TUNING_TINT_BASE = 816;

// Where the play state keeps its text layout page; the level definition's scene file.
constexpr u32 PLAY_STATE_TEXT_PAGE = 5988;
constexpr u32 LEVEL_DEFINITION_SCENE_FILE = 80;

// Level node description fields.
constexpr u32 DESCRIPTION_ACTIVE = 4, DESCRIPTION_PLACED = 8, DESCRIPTION_INSTANCE_NAME = 12;
constexpr u32 DESCRIPTION_NODE_NAME = 32, DESCRIPTION_MATRIX = 52;
constexpr u32 LEVEL_DATA_DESCRIPTIONS = 4;  // the first list of the level data set

u32 tuning(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }
float tuning_float(u32 offset, u32 sp) { return ref<float>(tuning(sp) + offset); }
u32 tuning_word(u32 offset, u32 sp) { return ref<u32>(tuning(sp) + offset); }

LevelSceneBase& base_at(u32 s) { return ref<LevelSceneBase>(s); }
SegmentScene& segment_at(u32 s) { return ref<SegmentScene>(s); }

// A WString made from a UTF-16 range (free it with drop_text).
WString make_text(u32 begin, u32 end, u32 sp) {
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&w), begin, end, 0, sp);
    return w;
}
template <unsigned N>
WString make_text(const char16_t (&literal)[N], u32 sp) {
    return make_text(gaddr(literal), gaddr(literal) + 2 * (N - 1), sp);
}
void drop_text(WString& w, u32 sp) { f_00048dc4(gaddr(&w), 0, 0, 0, sp); }

bool text_equals(const WString& w, const char16_t* literal, u32 length) {
    if (wstring_length(w) != length) return false;
    for (u32 i = 0; i < length; i++)
        if (ref<u16>(w.begin + 2 * i) != literal[i]) return false;
    return true;
}

// The scene file of the world's level: the default file for the level that keeps it and for a
// level the registry does not know.
WString scene_file_name(u32 world, u32 sp) {
    const auto& level = ref<GameWorld>(world).levelName;
    if (!text_equals(level, kDefaultLevelName, sizeof kDefaultLevelName / 2 - 1)) {
        const u32 registry = lo32(f_00107bd8(0, 0, 0, 0, sp));
        const s32 index = s32(lo32(f_00107e8c(registry, gaddr(&level), 0, 0, sp)));
        const auto& entries = ref<ObjectVector>(registry + 4);
        if (index >= 0 && u32(index) < (entries.end - entries.begin) / 12) {
            const u32 definition = ref<u32>(entries.begin + 12 * u32(index));
            if (definition) {
                const auto& file = ref<WString>(definition + LEVEL_DEFINITION_SCENE_FILE);
                return make_text(file.begin, file.end, sp);
            }
        }
    }
    return make_text(kDefaultSceneFile, sp);
}

// The scene root: the first child of the holder's root group when it is a group.
u32 scene_root(u32 scene) {
    const u32 root = ref<LevelScene>(scene).holder.node;
    if (!root) return 0;
    const auto& g = ref<Group>(root);
    if (g.children_begin == g.children_end) return 0;
    const u32 first = ref<u32>(g.children_begin);
    return first;
}

// Every texture unit whose image's name holds the sign tag takes the play state's page texture.
void put_page_on_signs(u32 root, u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 play = ref<u32>(lo32(f_002054ac(app, 0, 0, 0, sp)));
    if (!play) return;
    const u32 page = play + PLAY_STATE_TEXT_PAGE;
    if (!(lo32(f_001cbb38(page, 0, 0, 0, sp)) & 0xFF)) return;
    const u32 texture = lo32(f_00055780(page, 0, 0, 0, sp));
    OrderedMapWords appearances{};
    otab::init(appearances);
    f_00059200(gaddr(&appearances), root, 0, 0, sp);
    for (u32 n = otab::first(appearances); n; n = otab::next(appearances, n)) {
        const u32 appearance = ref<otab::ObjectNode>(n).key;
        for (u32 unit = 0; unit < 2; unit++) {
            const u32 tex = lo32(f_00360810(appearance, unit, 0, 0, sp));
            if (!tex) continue;
            const u32 image = lo32(f_0036b0b8(tex, 0, 0, 0, sp));
            if (!image) continue;
            const auto& name = ref<WString>(image + offsetof(Object3D, name));
            if (s32(lo32(f_00043ce0(gaddr(&name), gaddr(kSignTag), sizeof kSignTag / 2 - 1, 0, sp))) < 0)
                continue;
            f_00360c90(appearance, unit, texture, 0, sp);
        }
    }
    otab::clear_objects(appearances, sp);
}

// Places a copy of the description's template below the scene root.
void place_description(u32 world, u32 root, u32 description, u32 sp) {
    u32 begin, end;
    if (!level_template_name(ref<WString>(description + DESCRIPTION_NODE_NAME), begin, end)) return;
    WString name = make_text(begin, end, sp);
    const u32 found = lo32(f_00058e54(gaddr(&name), root, 0, 0, sp));
    drop_text(name, sp);
    if (!found) return;
    const u32 copy = lo32(f_00368efc(found, 0, 0, 0, sp));
    if (!copy) return;
    Transform t;
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    const float* d = ptr<float>(description + DESCRIPTION_MATRIX);  // +52 .. +108
    const float m[16] = {d[0], d[4], d[8],  kC0, d[1],  d[5],  d[9],  kC0,
                         d[2], d[6], d[10], kC0, d[12], d[13], d[14], kC1};
    for (int i = 0; i < 16; i++) t.m[i] = m[i];
    f_0036c4e4(copy, gaddr(&t), 0, 0, sp);
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    scene::counted_store(ref<u32>(description + DESCRIPTION_PLACED), copy, sp);
    f_0021cb14(world, copy, 0, 0, sp);
    const u32 record = lo32(f_0021cb0c(world, description + DESCRIPTION_NODE_NAME,
                                       description + DESCRIPTION_INSTANCE_NAME, copy, sp));
    f_00227888(world, copy, record, 0, sp);
}

void set_fog(u32 world, u32 near_at, u32 far_at, u32 colour_at, u32 sp) {
    f_0021c974(world, fbits(tuning_float(near_at, sp)), fbits(tuning_float(far_at, sp)),
               tuning_word(colour_at, sp), sp);
}

void release_node(u32& field, u32 sp) {
    if (field) f_0003da64(field, 0, 0, 0, sp);
    field = 0;
}

u64 free_memory(u32 scene, u32 sp) {
    f_0027e660(scene, 0, 0, 0, sp);
    return ret(scene);
}

}  // namespace

// The template name of a description: the whole name, or for a path ("/.../name") the part after
// the second '/'; 0 units when a path has no second '/'.
bool level_template_name(const WString& name, u32& begin, u32& end) {
    begin = name.begin;
    end = name.end;
    if (begin == end || ref<u16>(begin) != u'/') return true;
    for (u32 p = begin + 2; p < end; p += 2)
        if (ref<u16>(p) == u'/') {
            begin = p + 2;
            return true;
        }
    return false;
}

GUEST_TABLE(vt_LevelSceneBase, f_0004a420, f_0004a424, f_0004a41c, f_0004a41c, f_0004a3f8, f_0004a41c,
            f_0004a3f8, f_0004a3f8, f_0004a3f8, f_0004a3f8, f_0004a3f8, f_0004a41c);
// Slot 6 answers whether the scene ended the level (the world asks it every frame): the segment
// scene once its countdown has run out, the others never.
// Slots 7, 8 and 9 answer the camera's near plane, its far plane and its field of view: the near
// plane is the world camera's own (+512), and the variant's far plane is the world camera's too.
// Slot 11 answers the scene holder (the level's model, its name and its clip definition), from
// which the level's placed entities, animated points and props take their clips and nodes.
GUEST_TABLE(vt_StandardScene, f_0004a5b8, f_0004a838, f_0004a870, f_0004a574, f_0004a440, f_0004a41c,
            f_0004a3f8, f_0004a468, f_0004a458, f_0004a448, f_0004a3f8, f_0004a438);
GUEST_TABLE(vt_VariantScene, f_0004a5e8, f_0004a424, f_0004a870, f_0004a574, f_0004a440, f_0004a500,
            f_0004a3f8, f_0004a564, f_0004a554, f_0004a544, f_0004a4f8, f_0004a438);
GUEST_TABLE(vt_DerivedVariantScene, f_0004a478, f_0004a4c8, f_0004a870, f_0004a574, f_0004a440, f_0004a500,
            f_0004a3f8, f_0004a564, f_0004a554, f_0004a544, f_0004a4f8, f_0004a438);
GUEST_TABLE(vt_SegmentScene, f_0004b238, f_0004c1a4, f_0004bbac, f_0004b898, f_0004b1dc, f_0004b2c4,
            f_0004b1e4, f_0004b228, f_0004b218, f_0004b208, f_0004b1e4, f_0004a438);

// ---- construction and destruction ----

GUEST_FN(f_0004a400) {
    base_at(r0) = {gaddr(vt_LevelSceneBase), r1};
    return ret(r0);
}

GUEST_FN(f_0004a618) {
    f_0004a400(r0, r1, 0, 0, sp);
    base_at(r0).vtable = gaddr(vt_StandardScene);
    f_000599d4(r0 + offsetof(LevelScene, holder), 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_0004a648) {
    f_0004a400(r0, r1, 0, 0, sp);
    base_at(r0).vtable = gaddr(vt_VariantScene);
    f_000599d4(r0 + offsetof(LevelScene, holder), 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_0004a4a0) {
    f_0004a648(r0, r1, 0, 0, sp);
    base_at(r0).vtable = gaddr(vt_DerivedVariantScene);
    return ret(r0);
}

GUEST_FN(f_0004b800) {
    f_0004a648(r0, r1, 0, 0, sp);
    auto& s = segment_at(r0);
    s.scene.base.vtable = gaddr(vt_SegmentScene);
    s.sceneNode = 0;
    f_00054a00(r0 + offsetof(SegmentScene, tint), 0, 0, 0, sp);
    auto& k = segment_at(r0);
    for (u32& t : k.templates) t = 0;
    for (u32& n : k.segments) n = 0;
    for (float& o : k.offsets) o = kFirstOffset;
    k.running = 0;
    k.countdown = 0;
    k.tintColour = kWhite;
    return ret(r0);
}

GUEST_FN(f_0004a5b8) {
    base_at(r0).vtable = gaddr(vt_StandardScene);
    f_0005e7dc(r0 + offsetof(LevelScene, holder), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0004a838) {
    f_0004a5b8(r0, 0, 0, 0, sp);
    return free_memory(r0, sp);
}

GUEST_FN(f_0004a5e8) {
    base_at(r0).vtable = gaddr(vt_VariantScene);
    f_0005e7dc(r0 + offsetof(LevelScene, holder), 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_0004a478) {
    base_at(r0).vtable = gaddr(vt_DerivedVariantScene);
    return f_0004a5e8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0004a4c8) {
    f_0004a478(r0, 0, 0, 0, sp);
    return free_memory(r0, sp);
}

// Segment scene destructor: the segments and templates (last first), the scene node, the rest.
GUEST_FN(f_0004b238) {
    auto& s = segment_at(r0);
    s.scene.base.vtable = gaddr(vt_SegmentScene);
    for (int i = SEGMENT_COUNT - 1; i >= 0; i--) release_node(segment_at(r0).segments[i], sp);
    for (int i = SEGMENT_TEMPLATES - 1; i >= 0; i--) release_node(segment_at(r0).templates[i], sp);
    release_node(segment_at(r0).sceneNode, sp);
    return f_0004a5e8(r0, 0, 0, 0, sp);
}

GUEST_FN(f_0004a424) { return free_memory(r0, sp); }

// ---- set-up and reset ----

// Scene set-up (scene).
GUEST_FN(f_0004a870) {
    const u32 scene = r0;
    const u32 world = base_at(scene).world;
    if (const u32 camera = ref<GameWorld>(world).gameCamera.ptr.obj)
        f_0003dd7c(camera, fbits(tuning_float(TUNING_CAMERA_NEAR, sp)),
                   fbits(tuning_float(TUNING_CAMERA_FAR, sp)), 0, sp);
    WString file = scene_file_name(world, sp);
    f_0022728c(0, 0, 0, 0, sp);
    f_0005f200(scene + offsetof(LevelScene, holder), gaddr(&file), kLoadFlags, 0, sp);
    drop_text(file, sp);
    u32 root = scene_root(scene);
    if (root && !scene::is_a(root, GROUP_CLASS, sp)) root = 0;

    if (root) put_page_on_signs(root, sp);

    const u32 data = ref<GameWorld>(world).levelDefinition.ptr.obj;
    if (data && root) {
        const auto& list = ref<ObjectVector>(data + LEVEL_DATA_DESCRIPTIONS);
        const u32 count = (list.end - list.begin) / 12;
        for (u32 i = 0; i < count; i++) {
            const u32 description = ref<u32>(lo32(f_00103348(data, i, 0, 0, sp)));
            if (description && ref<u8>(description + DESCRIPTION_ACTIVE))
                place_description(world, root, description, sp);
        }
    }
    f_00222c1c(world, 0, 0, 0, sp);
    f_0022a5a8(world, 0, 0, 0, sp);
    return ret(scene);
}

// Reset (scene): fog, the world restored from the save, the culler built.
GUEST_FN(f_0004a574) {
    const u32 world = base_at(r0).world;
    set_fog(world, TUNING_FOG_NEAR, TUNING_FOG_FAR, TUNING_FOG_COLOUR, sp);
    f_00229358(world, 0, 0, 0, sp);
    f_0021cafc(world, 0, 0, 0, sp);
    return ret(r0);
}

// Segment scene reset (scene): the reset, the segment fog, a fresh tint and countdown, and the
// player put at the start node.
GUEST_FN(f_0004b898) {
    f_0004a574(r0, 0, 0, 0, sp);
    const u32 world = base_at(r0).world;
    set_fog(world, TUNING_SEGMENT_FOG_NEAR, TUNING_SEGMENT_FOG_FAR, TUNING_SEGMENT_FOG_COLOUR, sp);
    auto& s = segment_at(r0);
    s.tintColour = kWhite;
    s.running = 0;
    s.countdown = 0;
    const u32 node = segment_at(r0).sceneNode;
    const u32 player = ref<GameWorld>(world).target.ptr.obj;
    if (!node || !player) return ret(r0);
    WString name = make_text(kStartNodeName, sp);
    const u32 start = lo32(f_00058e54(gaddr(&name), node, 0, 0, sp));
    drop_text(name, sp);
    if (!start) return ret(r0);
    float t[16];
    f_0005c330(gaddr(t), start, node, 0, sp);
    f_0017edf8(player, gaddr(t), 0, 0, sp);
    f_001949ec(player, kPlayerStartState, 0, 0, sp);
    return ret(r0);
}

// Segment scene per-frame update (scene, frame time ms).
GUEST_FN(f_0004b2c4) {
    const u32 scene = r0;
    const s32 dt = s32(r1);
    const u32 world = base_at(scene).world;
    f_00054a68(scene + offsetof(SegmentScene, tint), u32(dt), 0, 0, sp);
    if (segment_at(scene).sceneNode) f_003674c0(segment_at(scene).sceneNode, 1, 0, 0, sp);
    const float x = asf(lo32(f_00055744(scene + offsetof(SegmentScene, tint), 0, 0, 0, sp)));

    const float base = tuning_float(TUNING_TINT_BASE, sp);
    const u32 g = u32(arm_f2iz(((kGreyOne - base) * x + base) * kGreyScale));
    segment_at(scene).tintColour = 0xFF000000u | g << 16 | g << 8 | g;
    if (segment_at(scene).sceneNode)
        f_00058c4c(segment_at(scene).sceneNode, segment_at(scene).tintColour, 0, 0, sp);

    const float step = float(dt) * kStepFactor * tuning_float(TUNING_SEGMENT_SPEED, sp);
    for (int i = 0; i < SEGMENT_COUNT; i++) {
        auto& s = segment_at(scene);
        s.offsets[i] -= step;
        if (s.offsets[i] < kWrapBelow) {
            s.offsets[i] += kWrapBy;
            if (s.segments[i]) f_00362528(ref<GameWorld>(world).levelRoot, s.segments[i], 0, 0, sp);
            const s32 pick = s32(lo32(f_00230b70(0, 3, 0, 0, sp)));
            const u32 tmpl = pick >= 0 && pick < 3 ? segment_at(scene).templates[pick] : 0;
            const u32 copy = tmpl ? lo32(f_00368efc(tmpl, 0, 0, 0, sp)) : 0;
            scene::counted_store(segment_at(scene).segments[i], copy, sp);
            if (copy) f_0021cb14(world, copy, 0, 0, sp);
        }
        if (const u32 node = segment_at(scene).segments[i])
            f_0036bc00(node, fbits(segment_at(scene).offsets[i]), fbits(0.0f), fbits(0.0f), sp);
    }

    auto& s = segment_at(scene);
    if (s.running)
        s.countdown += dt;
    else if (lo32(f_0021e094(world, u32(kCountdownKind), 0, 0, sp)) == 0)
        segment_at(scene).running = 1;
    return ret(scene);
}

// ---- small bodies ----

GUEST_FN(f_0004a438) { return ret(r0 + offsetof(LevelScene, holder)); }
GUEST_FN(f_0004a448) { return retf(tuning_float(536, sp)); }
GUEST_FN(f_0004a458) { return retf(tuning_float(524, sp)); }
GUEST_FN(f_0004a468) { return retf(tuning_float(512, sp)); }
GUEST_FN(f_0004a544) { return retf(tuning_float(528, sp)); }
GUEST_FN(f_0004a554) { return retf(tuning_float(516, sp)); }
GUEST_FN(f_0004a564) { return retf(tuning_float(512, sp)); }
GUEST_FN(f_0004b208) { return retf(tuning_float(532, sp)); }
GUEST_FN(f_0004b218) { return retf(tuning_float(520, sp)); }
GUEST_FN(f_0004b228) { return retf(tuning_float(512, sp)); }
GUEST_FN(f_0004b1e4) { return ret(segment_at(r0).countdown > kCountdownDone ? 1 : 0); }
GUEST_FN(f_0004b200) { return ret(segment_at(r0).tintColour); }
GUEST_FN(f_0004a440) { return ret(2); }
GUEST_FN(f_0004b1dc) { return ret(1); }
GUEST_FN(f_0004a3f8) { return ret(0); }
GUEST_FN(f_0004a4f8) { return ret(0); }
GUEST_FN(f_0004a504) { return ret(0); }
GUEST_FN(f_0004a50c) { return ret(u32(-1)); }
GUEST_FN(f_0004a41c) { return ret(r0); }
GUEST_FN(f_0004a420) { return ret(r0); }
GUEST_FN(f_0004a500) { return ret(r0); }
