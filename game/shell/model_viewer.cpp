// The model viewer state: shows one model or prefab instance, or one material preview, in a world
// of its own. Dragging turns the shown object and moves the camera, taps browse the instance's
// animation clips in name order, and seven tap regions along the bottom edge step the clip time,
// pause and resume, and pick one submesh at a time. Also the viewer's member callbacks, the
// process-wide toolbar table and two identity-pattern statics the game shares.
#include "game/shell/model_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "game/core/kernel_types.h"
#include "game/shell/app_operations.h"
#include "game/shell/app_types.h"
#include "game/shell/choice_binding.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

// Texts and constants of the viewer.
namespace {
constexpr char16_t kViewerName[] = u"ModelViewer";
constexpr char16_t kNoSelection[] = u"(none)";
constexpr char16_t kSubmeshMesh[] = u"mesh";
constexpr float kInitialView = 4.0f;  // the initial yaw and camera distance
// A drag of 100 pixels to the right adds 50 to the yaw; the same drag downwards takes 1.0 off the
// camera distance.
constexpr float kYawPerPixel = 0.5f;
constexpr float kDistancePerPixel = 0.01f;
constexpr s32 kMaterialTimeDivisor = 1;
constexpr float kFieldOfView = 35.0f;
constexpr float kNear = 0.25f;
constexpr float kFar = 1000.0f;
constexpr float kCameraStartZ = 4.0f;
constexpr u32 kBlack = 0xFF000000u;
constexpr s32 kBandHeight = 50;  // height of the toolbar band; taps above y = 50 browse
constexpr float kIdentityDiagonal = 1.0f;
constexpr float kIdentityOther = 0.0f;
constexpr float kMatrixTail = 0.0f;
}  // namespace

// Shared by the whole process: each new viewer's constructor rebinds all seven entries to itself,
// and the exit handler empties them.
CallbackHolder g_viewer_toolbar[TOOLBAR_REGIONS];

// Position is the contract, because callers reach these by slot number: 0 and 1 are the
// destructors, 2 notify, 4 draw, 6 a constant 1 and 8 the viewer's tick.
GUEST_TABLE(vt_ModelViewerState, f_000ba69c, f_000ba7dc, f_000bde64, f_0034dbc0, f_000bf640, f_000c0a18,
            f_000c02fc, f_0034dbc4, f_000bc284);
// Plain-copy member callbacks: the manager word carries bit 0 (set when bound).
GUEST_TABLE(vt_ViewerCall0, f_000b8af8, f_000b8bd8);
// In each callback table entry 0 is the manager, which copies or destroys the bound words, and
// entry 1 is the invoker, which invoke_plain reaches at byte offset 4.
GUEST_TABLE(vt_ViewerCall1, f_000b8b34, f_000b8b70);
GUEST_TABLE(vt_ViewerGetterCall, f_000b8b9c, f_000ba7f8);

// ---- helpers shared with the lists unit ----

namespace {
// Addresses of the viewers between construction and destruction. Callbacks hold a bare viewer
// address, so bound_call looks it up here before touching the object. The function-local static
// makes the set exist on first use, whatever the order of static initialisation.
std::set<u32>& live_viewers() {
    static std::set<u32> s;
    return s;
}
}  // namespace

bool viewer_alive(u32 viewer) { return live_viewers().count(viewer) != 0; }
void viewer_set_alive(u32 viewer, bool alive) {
    if (alive)
        live_viewers().insert(viewer);
    else
        live_viewers().erase(viewer);
}

ModelViewerState& viewer_at(u32 a) { return ref<ModelViewerState>(a); }

// The allocator word is set up before the text is assigned. The range passed on ends at the
// terminator, so the terminator is not part of the string. Strings made here are given back with
// viewer_free_string.
void viewer_make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}
void viewer_free_string(u32 s, u32 sp) { f_00048dc4(s, 0, 0, 0, sp); }
void viewer_assign_string(u32 dst, const WString& src, u32 sp) {
    // Assigning a string to itself would pass a range that lies inside the destination's own
    // buffer, so that case is skipped.
    if (dst != gaddr(&src)) f_000470b0(dst, src.begin, src.end, 0, sp);
}

// Unit by unit as unsigned 16-bit numbers; on a common prefix the shorter text first.
int viewer_compare(const WString& a, const WString& b) {
    // The string words are byte addresses, hence the halving to get 16-bit units. "ab" against
    // "abc" finds no differing unit, then 2 < 3 gives -1; "Z" (0x5A) sorts before "a" (0x61).
    const u32 na = (a.end - a.begin) / 2, nb = (b.end - b.begin) / 2;
    for (u32 i = 0; i < na && i < nb; i++) {
        const u16 x = ref<u16>(a.begin + 2 * i), y = ref<u16>(b.begin + 2 * i);
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}
bool viewer_equal(const WString& a, const WString& b) { return viewer_compare(a, b) == 0; }

// Asks the current allocator for memory aligned to 4 and can return 0, so callers test the result
// before they run a constructor on it.
u32 viewer_allocate(u32 size, u32 sp) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    return lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}

// Overwrites the holder without destroying what it held. Bit 0 in the manager word marks the three
// storage words as plain data, which viewer_destroy_callback may simply drop.
void viewer_bind(CallbackHolder& h, u32 table, u32 function, u32 object) {
    h.manager = table | 1;
    h.storage[0] = function;
    h.storage[1] = 0;
    h.storage[2] = object;
}

// Calls the manager only for a bound callback whose bit 0 is clear; plain ones need no cleanup.
// Zeroing the manager word makes a second destroy, or a later invoke_plain, do nothing.
void viewer_destroy_callback(CallbackHolder& h, u32 sp) {
    if (h.manager && !(h.manager & 1))
        call_ind(ref<u32>(h.manager & ~1u), gaddr(&h.storage), gaddr(&h.storage), CALLBACK_DESTROY, 0, sp);
    h.manager = 0;
}

// Answers 0 when no instance is shown, so callers can use the result as the test for having
// something to show.
u32 viewer_instance_node(const ModelViewerState& v) {
    return v.instance.ptr.obj ? ref<u32>(v.instance.ptr.obj + MODEL_INSTANCE_NODE) : 0;
}
u32 viewer_instance_player(const ModelViewerState& v) {
    return v.instance.ptr.obj ? ref<u32>(v.instance.ptr.obj + MODEL_INSTANCE_PLAYER) : 0;
}

void viewer_release(u32 obj, u32 sp) {
    if (obj) f_0003da64(obj, 0, 0, 0, sp);
}
void viewer_add_ref(u32 obj, u32 sp) {
    if (obj) vcall(obj, COUNTED_ADD_REF, 0, 0, 0, sp);
}

// Right edges are inclusive: x = 50 is region 0, 51 is region 1, 370 is region 6, and 371 or a
// negative x gives -1. The index must match the order of the operations in assign_toolbar.
int viewer_toolbar_region(s32 x) {
    static const s32 right_edges[TOOLBAR_REGIONS] = {50, 100, 170, 220, 270, 320, 370};
    if (x < 0) return -1;
    for (u32 i = 0; i < TOOLBAR_REGIONS; i++)
        if (x <= right_edges[i]) return int(i);
    return -1;
}

// Position -1 means no clip and sits between the last clip and the first. With 3 clips, next runs
// -1, 0, 1, 2, -1; previous from -1 computes -2, which wraps to 2, and from 0 gives -1. With no
// clips both directions stay at -1.
s32 viewer_browse_step(s32 position, s32 count, bool next) {
    s32 p = next ? position + 1 : position - 1;
    if (p < -1) p = count - 1;
    if (p < 0 || p >= count) return -1;
    return p;
}

namespace {

// ---- the member operations of the toolbar, by region ----

// Member operations {code address, adjustment 0} of the toolbar regions, left to right: step
// back 10 and 1, pause or resume, step on 1 and 10, previous and next submesh.
void assign_toolbar(u32 viewer, u32 sp) {
    // The order is that of the regions in viewer_toolbar_region, so moving an entry here moves its
    // button on screen.
    const fn_t ops[TOOLBAR_REGIONS] = {f_000b96e0, f_000b9718, f_000b8a08, f_000b96a8,
                                       f_000b9670, f_000bf1bc, f_000bf078};
    for (u32 i = 0; i < TOOLBAR_REGIONS; i++)
        f_000ba478(gaddr(&g_viewer_toolbar[i]), guest_word_value(GuestWord(ops[i])), 0, viewer, sp);
}

// ---- notify ----

u32 note_word(u32 note, u32 offset) { return ref<u32>(note + offset); }

void invoke_plain(const CallbackHolder& h, u32 sp) {
    // The table is emptied at exit, and an entry in that state has no table to call through.
    if (!h.manager) return;  // an emptied entry does nothing
    call_ind(ref<u32>((h.manager & ~1u) + 4), gaddr(&h.storage), 0, 0, 0, sp);
}

void browse_after_tap(u32 viewer, s32 x, s32 y, u32 sp) {
    const auto& v = viewer_at(viewer);
    // The screen is split at half its width: for a width of 720, x = 361 goes to the next clip and
    // x = 360 to the previous one. Taps in the top 50 pixels do nothing here.
    if (y > kBandHeight && v.instance.ptr.obj) f_000bda54(viewer, x > v.base.width / 2 ? 1 : 0, 0, 0, sp);
}

void on_tap(u32 viewer, s32 x, s32 y, u32 sp) {
    const auto& v = viewer_at(viewer);
    if (!v.instanceMode) return;
    // The toolbar responds only once play_browsed has found a clip. Until then a tap in the bottom
    // band browses like one elsewhere, and so does a tap in the band to the right of the last
    // region.
    if (v.currentClip != -1 && y >= v.base.height - kBandHeight && y <= v.base.height) {
        const int region = viewer_toolbar_region(x);
        if (region >= 0) {
            invoke_plain(g_viewer_toolbar[region], sp);
            return;
        }
    }
    browse_after_tap(viewer, x, y, sp);
}

// ---- tick ----

void set_translation(u32 obj, float x, float y, float z, u32 sp) {
    f_0036bc00(obj, fbits(x), fbits(y), fbits(z), sp);
}

// Runs from the first tick rather than the constructor, since the aspect ratio needs the render
// view's size. The world is stored in the viewer before the next call, which receives only the
// viewer.
void build_scene(u32 viewer, u32 sp) {
    u32 world = viewer_allocate(WORLD_SIZE, sp);
    if (world) world = lo32(f_0036f29c(world, 0, 0, 0, sp));
    viewer_at(viewer).world = world;
    f_000bb5d8(viewer, 0, 0, 0, sp);
    u32 background = viewer_allocate(BACKGROUND_SIZE, sp);
    if (background) {
        background = lo32(f_003617ac(background, 0, 0, 0, sp));
        f_00361794(background, kBlack, 0, 0, sp);
        if (world) f_0036f1f4(world, background, 0, 0, sp);
        // Drops the reference held here since creation. The camera is different: the viewer keeps
        // its address and the destructor releases it.
        viewer_release(background, sp);
    }
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 render = ref<GameApplication>(app).base.render.ptr.obj;
    const u32 record = ref<SharedPtr>(lo32(vcall(render, RENDER_VIEW_RECORD, 0, 0, 0, sp))).obj;
    const auto& view = ref<StateContextView>(record);
    // Both sides become floats before the division, so 1280 by 720 gives about 1.78 instead of 1.
    const float aspect = float(view.width) / float(view.height);
    u32 camera = viewer_allocate(CAMERA_SIZE, sp);
    if (!camera) return;
    camera = lo32(f_00361be4(camera, 0, 0, 0, sp));
    viewer_at(viewer).camera = camera;
    // Floats travel as their bit patterns in integer arguments, and the fifth argument, the far
    // plane, goes on the guest stack.
    f_00361964(camera, fbits(kFieldOfView), fbits(aspect), fbits(kNear), StackArgs(sp, {fbits(kFar)}).sp);
    if (world) {
        f_0036280c(world, camera, 0, 0, sp);
        f_0036f224(world, camera, 0, 0, sp);
    }
    set_translation(camera, 0.0f, 1.0f, kCameraStartZ, sp);
}

void turn_shown(u32 viewer, u32 node, u32 sp) {
    auto& v = viewer_at(viewer);
    // Moves between two ticks add up and are applied once here. With lastX 100 and curX 120 the
    // yaw grows by 10; copying cur into last afterwards keeps the next tick from applying the same
    // 20 pixels again.
    if (v.activeTouch != -1) {
        v.yaw += float(v.curX - v.lastX) * kYawPerPixel;
        v.distance -= float(v.curY - v.lastY) * kDistancePerPixel;
        v.lastX = v.curX;
        v.lastY = v.curY;
    }
    // The yaw is set as an absolute angle about the axis (0, 1, 0), not added to the node's
    // rotation, so repeating the call with no drag changes nothing.
    f_0036c128(node, fbits(v.yaw), fbits(0.0f), fbits(1.0f), StackArgs(sp, {fbits(0.0f)}).sp);
    if (viewer_at(viewer).camera)
        set_translation(viewer_at(viewer).camera, 0.0f, 1.0f, viewer_at(viewer).distance, sp);
}

void run_animation(u32 viewer, s32 d, u32 sp) {
    const u32 player = viewer_instance_player(viewer_at(viewer));
    if (!player) return;
    // Pausing holds back only the time step. The restart below still applies while paused, so a
    // clip that is no longer running is started again under its own name, which makes the shown
    // clip loop.
    if (viewer_at(viewer).playing) f_00053d3c(player, u32(d), 0, 0, sp);
    if (ref<u32>(player + ANIM_PLAYER_FLAGS) & ANIM_FLAG_RUNNING) return;
    // A copy: playing assigns the player's current name.
    WString name{};
    viewer_assign_string(gaddr(&name), ref<WString>(player + ANIM_PLAYER_CURRENT), sp);
    f_00054594(player, gaddr(&name), ANIM_PLAY_RESTART, 0, sp);
    viewer_free_string(gaddr(&name), sp);
}

void run_material(u32 viewer, s32 d, u32 sp) {
    auto& v = viewer_at(viewer);
    const u32 obj = v.materialObject;
    if (!obj) return;
    // The total is kept undivided and divided only when handed on, so no remainder is lost between
    // frames if the divisor is ever above 1. Frames of 16 and 17 pass on 16 and then 33.
    v.materialTime += d;
    f_00368574(obj, u32(v.materialTime / kMaterialTimeDivisor), 0, 0, sp);
    const u32 begin = ref<u32>(obj + MATERIAL_ANIMATIONS), end = ref<u32>(obj + MATERIAL_ANIMATIONS + 4);
    // Only the low byte of the answer counts, hence the mask. With no animations, or a nonzero
    // answer, the object has its time set but no animation is run.
    if (begin == end || (lo32(f_003312a0(obj, 0, 0, 0, sp)) & 0xFF)) return;
    const u32 buffer = lo32(f_00365b64(obj, 0, 0, 0, sp));
    for (u32 p = begin; p < end; p += 4) f_0032c4d0(ref<u32>(p), 0, buffer, 0, sp);
}

// ---- toolbar operations ----

void step_clip(u32 viewer, s32 step, u32 sp) {
    const u32 player = viewer_instance_player(viewer_at(viewer));
    if (!player) return;
    f_0005406c(player, u32(step), 0, 0, sp);
    // This is the call run_animation makes with the frame's time. Here it gets 0, so the player is
    // updated after the step without further time being added, paused or not.
    f_00053d3c(player, 0, 0, 0, sp);
}

// The mesh whose submeshes the toolbar picks, or 0.
u32 submesh_mesh(u32 viewer, u32 sp) {
    // Both a missing instance and a failed lookup of the part named "mesh" come back as 0, which
    // pick_submesh treats alike.
    const u32 instance = viewer_at(viewer).instance.ptr.obj;
    if (!instance) return 0;
    WString name{};
    viewer_make_string(name, kSubmeshMesh, sp);
    const u32 mesh = lo32(f_0005a534(instance, gaddr(&name), 0, 0, sp));
    viewer_free_string(gaddr(&name), sp);
    return mesh;
}

void pick_submesh(u32 viewer, bool next, u32 sp) {
    const u32 mesh = submesh_mesh(viewer, sp);
    if (!mesh) {
        // Without a mesh the selection falls back to "all", so an index from an earlier instance
        // is not carried over to the next one.
        viewer_at(viewer).selectedSubmesh = -1;
        return;
    }
    const s32 count = s32(lo32(f_00365b50(mesh, 0, 0, 0, sp)));
    // The new selection is stored before it is applied, and -1 passes through as a negative index
    // that shows every submesh.
    viewer_at(viewer).selectedSubmesh = viewer_submesh_step(viewer_at(viewer).selectedSubmesh, count, next);
    f_000b95c8(mesh, u32(viewer_at(viewer).selectedSubmesh), 0, 0, sp);
}

// ---- clip names ----

struct NameNode {
    u32 next;
    u32 prev;
    WString name;
};

// The list is a ring closed through its head: an empty list points at itself, and walks stop on
// reaching the head's address, not on a null. The head must therefore stay at one address while
// nodes are linked.
void list_init(u32 list) { ref<NameNode>(list).next = ref<NameNode>(list).prev = list; }
void list_append(u32 list, u32 node) {
    auto& head = ref<NameNode>(list);
    ref<NameNode>(node).next = list;
    // The old tail is read from the head before the head changes. In an empty list the old tail is
    // the head itself, so the following line also sets the head's next pointer.
    ref<NameNode>(node).prev = head.prev;
    ref<NameNode>(head.prev).next = node;
    head.prev = node;
}
void list_free(u32 list, u32 sp) {
    u32 p = ref<NameNode>(list).next;
    while (p != list) {
        // The link is read before the node's memory is freed. The head is reset at the end, so a
        // freed list is a valid empty one.
        const u32 next = ref<NameNode>(p).next;
        viewer_free_string(p + offsetof(NameNode, name), sp);
        f_0027e660(p, 0, 0, 0, sp);
        p = next;
    }
    list_init(list);
}

// The player's definition (0 when it has none) and the number of its clips.
u32 definition_of(u32 player) { return ref<u32>(player + ANIM_PLAYER_DEFINITION); }
u32 clip_count(u32 player) {
    const u32 d = definition_of(player);
    return d ? ref<AnimationDefinition>(d).clips.size : 0;
}

// The player's clip names in name order, in the list headed at `list`.
void sorted_clip_names(u32 list, u32 player, u32 n, u32 sp) {
    list_init(list);
    for (u32 i = 0; i < n; i++) {
        const u32 node = lo32(f_0027e8e8(sizeof(NameNode), 0, 0, 0, sp));
        if (!node) break;
        // The node is raw memory, so its string words are cleared before the name is written into
        // them.
        ref<NameNode>(node).name = WString{};
        f_0004d65c(node + offsetof(NameNode, name), definition_of(player), i, 0, sp);
        list_append(list, node);
    }
    f_000bcaac(list, 0, 0, 0, sp);
}

// Index of the first clip with this name, or -1.
s32 clip_index(u32 player, u32 n, const WString& name, u32 sp) {
    // Clips that share a name all resolve to the lowest index among them.
    for (u32 j = 0; j < n; j++) {
        WString clip{};
        f_0004d65c(gaddr(&clip), definition_of(player), j, 0, sp);
        const bool same = viewer_equal(clip, name);
        viewer_free_string(gaddr(&clip), sp);
        if (same) return s32(j);
    }
    return -1;
}

void play_browsed(u32 viewer, u32 player, s32 p, u32 n, u32 sp) {
    // Cleared first, so when the list turns out shorter than p the viewer has no current clip and
    // the toolbar stays off.
    viewer_at(viewer).currentClip = -1;
    NameNode head{};
    const u32 list = gaddr(&head);
    sorted_clip_names(list, player, n, sp);
    u32 node = head.next;
    // p counts in name order while currentClip is an index in definition order. For clips "walk",
    // "idle", "run", p = 0 selects "idle" and currentClip becomes 1.
    for (s32 i = 0; i < p && node != list; i++) node = ref<NameNode>(node).next;
    if (node != list) {
        const WString& name = ref<NameNode>(node).name;
        viewer_at(viewer).currentClip = clip_index(player, n, name, sp);
        f_00054594(player, node + offsetof(NameNode, name), ANIM_PLAY_RESTART, 0, sp);
        f_000518f8(player, 0, 0, 0, sp);
    }
    // The name handed to the player lives in a list node, so the list is freed only after the play
    // call.
    list_free(list, sp);
}

// ---- the identity-pattern statics ----

u32 g_matrix_guard = 0;
float g_matrix[12];
u32 g_matrix16_guard = 0;
float g_matrix16[16];

// Bit 0 of the guard means already initialised and is read with acquire order, so a thread that
// sees it also sees the finished values. Otherwise the runtime lets one thread through, and a
// caller that gets true must fill the static and then release the guard.
bool first_use(u32& guard, u32 sp) {
    return !(__atomic_load_n(&guard, __ATOMIC_ACQUIRE) & 1) &&
           lo32(imp___cxa_guard_acquire(gaddr(&guard), 0, 0, 0, sp));
}

}  // namespace

// Selection -1 means all submeshes. With 3 of them, next runs -1, 0, 1, 2, -1 and previous runs
// -1, 2, 1, 0, -1. A selection above the count, left from a larger mesh, restarts previous at the
// last submesh.
s32 viewer_submesh_step(s32 selected, s32 count, bool next) {
    if (next) {
        const s32 s = selected + 1;
        return s >= count ? -1 : s;
    }
    if (selected == -1 || selected > count) return count - 1;
    return selected - 1;
}

// Model viewer (application): a new viewer becomes the base state.
GUEST_FN(f_00208520) {
    const u32 memory = viewer_allocate(MODEL_VIEWER_SIZE, sp);
    if (!memory) {
        std::fprintf(stderr, "!! out of memory for an application state of %u bytes\n", MODEL_VIEWER_SIZE);
        std::fflush(stderr);
        std::exit(3);
    }
    const u32 viewer = lo32(f_000bcdb4(memory, 0, 0, 0, sp));
    SharedPtr held{0, 0};
    // `held` owns the viewer while the application takes it as its base state; releasing `held`
    // afterwards drops only this function's share.
    app_shared_own(held, viewer, gaddr(vt_AppStateHolderControl), sp);
    app_make_base_state(r0, held, sp);
    app_shared_release(held, sp);
    return ret(r0);
}

// Constructor (object).
GUEST_FN(f_000bcdb4) {
    f_0034db90(r0, gaddr(kViewerName), 0, 0, sp);
    auto& v = viewer_at(r0);
    // The viewer's table is stored after the base constructor has run, so that later virtual calls
    // reach the viewer's own entries.
    v.base.vtable = gaddr(vt_ModelViewerState);
    v.camera = 0;
    v.distance = kInitialView;
    v.world = 0;
    v.yaw = kInitialView;
    v.activeTouch = -1;
    v.lastX = v.lastY = v.curX = v.curY = 0;
    f_0007b49c(r0 + offsetof(ModelViewerState, touchState), 0, 0, 0, sp);
    ref<u32>(r0 + offsetof(ModelViewerState, touchState) + TOUCH_STATE_OWNER) = r0;
    auto& w = viewer_at(r0);
    w.instanceMode = 1;
    w.prefabShown = 0;
    w.playing = 1;
    w.currentClip = -1;
    w.browsePosition = -1;
    w.selectedSubmesh = -1;
    app_shared_empty(w.instance.ptr, sp);
    viewer_at(r0).materialObject = 0;
    viewer_at(r0).materialTime = 0;
    viewer_make_string(viewer_at(r0).modelName, kNoSelection, sp);
    viewer_make_string(viewer_at(r0).prefabName, kNoSelection, sp);
    viewer_make_string(viewer_at(r0).materialName, kNoSelection, sp);
    viewer_at(r0).modelCache = {0, 0};
    viewer_at(r0).materialCache = {0, 0};
    // The viewer must be in the live set for its callbacks to run, as bound_call skips an object
    // that is not listed.
    viewer_set_alive(r0, true);
    assign_toolbar(r0, sp);
    return ret(r0);
}

// Destructor (object): every cached model leaves the world before the world is released.
GUEST_FN(f_000ba69c) {
    // Comes first so that toolbar entries still bound to this address do nothing from here on,
    // even though the table itself is not cleared.
    viewer_set_alive(r0, false);
    auto& v = viewer_at(r0);
    v.base.vtable = gaddr(vt_ModelViewerState);
    viewer_remove_cached_nodes(r0, sp);
    if (const u32 node = viewer_instance_node(viewer_at(r0))) f_000590c4(node, 0, 0, 0, sp);
    f_000b9ee0(viewer_at(r0).modelCache.root, 0, 0, 0, sp);
    viewer_at(r0).modelCache = {0, 0};
    f_000b9ba0(viewer_at(r0).materialCache.root, 0, 0, 0, sp);
    viewer_at(r0).materialCache = {0, 0};
    viewer_free_string(r0 + offsetof(ModelViewerState, materialName), sp);
    viewer_free_string(r0 + offsetof(ModelViewerState, prefabName), sp);
    viewer_free_string(r0 + offsetof(ModelViewerState, modelName), sp);
    viewer_release(viewer_at(r0).materialObject, sp);
    viewer_at(r0).materialObject = 0;
    shared_release(viewer_at(r0).instance.ptr, sp);
    f_0007b474(r0 + offsetof(ModelViewerState, touchState), 0, 0, 0, sp);
    viewer_release(viewer_at(r0).world, sp);
    viewer_at(r0).world = 0;
    viewer_release(viewer_at(r0).camera, sp);
    viewer_at(r0).camera = 0;
    return f_0034dbbc(r0, 0, 0, 0, sp);
}

// Deleting destructor (object).
GUEST_FN(f_000ba7dc) {
    f_000ba69c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Notify (state, notification): the touch state sees everything first.
GUEST_FN(f_000bde64) {
    f_0007b810(r0 + offsetof(ModelViewerState, touchState), r1, 0, 0, sp);
    return ret(viewer_handle_note(r0, r1, sp));
}

u32 viewer_handle_note(u32 viewer, u32 note, u32 sp) {
    const s32 code = ref<Notification>(note).code;
    const s32 x = s32(note_word(note, 8)), y = s32(note_word(note, 12));
    auto& v = viewer_at(viewer);
    switch (code) {
        case NOTE_TICK:
            // Goes through the table, so a replaced tick entry is honoured; only the low byte of
            // its result is the answer.
            return lo32(vcall(viewer, VIEWER_SLOT_TICK, note, 0, 0, sp)) & 0xFF;
        case NOTE_TAP:
            on_tap(viewer, x, y, sp);
            return 1;
        case NOTE_TOUCH_DOWN:
            // Only the first finger down is followed, and others are ignored until it lifts.
            // Setting last and current to the same point makes a new drag start with zero
            // movement.
            if (v.activeTouch == -1) {
                v.activeTouch = s32(note_word(note, NOTE_TOUCH_ID));
                v.lastX = v.curX = x;
                v.lastY = v.curY = y;
            }
            return 1;
        case NOTE_TOUCH_MOVE:
            if (v.activeTouch == s32(note_word(note, NOTE_TOUCH_ID))) {
                v.curX = x;
                v.curY = y;
            }
            return 1;
        case NOTE_TOUCH_UP:
        case NOTE_TOUCH_CANCEL:
            // Lifting a different finger does not end the drag.
            if (v.activeTouch == s32(note_word(note, NOTE_TOUCH_ID))) v.activeTouch = -1;
            return 1;
        default:
            return 0;
    }
}

// Tick (state, notification of the frame): the scene is built on the first one.
GUEST_FN(f_000bc284) {
    const s32 d = s32(ref<Notification>(r1).payload[0]);
    if (!viewer_at(r0).world) build_scene(r0, sp);
    const auto& v = viewer_at(r0);
    // The same turning code serves both modes: the instance's node in instance mode, otherwise the
    // material preview object.
    const u32 shown = v.instanceMode ? viewer_instance_node(v) : v.materialObject;
    if (shown) turn_shown(r0, shown, sp);
    if (viewer_at(r0).instanceMode)
        run_animation(r0, d, sp);
    else
        run_material(r0, d, sp);
    return ret(1);
}

// Draw (state, address of the drawing object). The debug overlays the options could ask for draw
// nothing in this program, so only the world is rendered.
GUEST_FN(f_000bf640) {
    const u32 world = viewer_at(r0).world;
    // Before the first tick there is no world, so a draw that comes earlier leaves the screen
    // alone.
    if (!world) return ret(r0);
    f_00047260(0, 0, 0, 0, sp);
    vcall(ref<u32>(r1), DRAWING_SLOT_RENDER_WORLD, world, 0, 0, sp);
    return ret(r0);
}

// Browse clips (state, direction: nonzero next, 0 previous).
GUEST_FN(f_000bda54) {
    const u32 player = viewer_instance_player(viewer_at(r0));
    if (!player) return ret(r0);
    const u32 n = clip_count(player);
    const s32 p = viewer_browse_step(viewer_at(r0).browsePosition, s32(n), r1 != 0);
    viewer_at(r0).browsePosition = p;
    // Browsing stepped off the end of the clips; the player gets 1 here, where play_browsed passes
    // 0 after starting a clip.
    if (p < 0) {
        f_000518f8(player, 1, 0, 0, sp);
        return ret(r0);
    }
    play_browsed(r0, player, p, n, sp);
    return ret(r0);
}

// Toolbar: step the clip time.
GUEST_FN(f_000b9670) {
    step_clip(r0, 10, sp);
    return ret(r0);
}
GUEST_FN(f_000b96a8) {
    step_clip(r0, 1, sp);
    return ret(r0);
}
GUEST_FN(f_000b96e0) {
    step_clip(r0, -10, sp);
    return ret(r0);
}
GUEST_FN(f_000b9718) {
    step_clip(r0, -1, sp);
    return ret(r0);
}

// Toolbar: toggle playing.
GUEST_FN(f_000b8a08) {
    auto& v = viewer_at(r0);
    v.playing = v.playing == 0 ? 1 : 0;
    return ret(r0);
}

// Toolbar: next and previous submesh.
GUEST_FN(f_000bf078) {
    pick_submesh(r0, true, sp);
    return ret(r0);
}
GUEST_FN(f_000bf1bc) {
    pick_submesh(r0, false, sp);
    return ret(r0);
}

// Sorts a list of names (list head): stable, by UTF-16 order.
GUEST_FN(f_000bcaac) {
    std::vector<u32> nodes;
    // Node addresses are sorted and the nodes relinked, so no name is copied or moved. Stability
    // keeps clips with equal names in definition order.
    for (u32 p = ref<NameNode>(r0).next; p != r0; p = ref<NameNode>(p).next) nodes.push_back(p);
    std::stable_sort(nodes.begin(), nodes.end(), [](u32 a, u32 b) {
        return viewer_compare(ref<NameNode>(a).name, ref<NameNode>(b).name) < 0;
    });
    list_init(r0);
    for (u32 node : nodes) list_append(r0, node);
    return ret(r0);
}

// Show submesh (mesh, index): a negative index shows them all, else only that one.
GUEST_FN(f_000b95c8) {
    const s32 index = s32(r1);
    const u32 count = lo32(f_00365b50(r0, 0, 0, 0, sp));
    const u32 submeshes = ref<u32>(r0 + MESH_SUBMESHES);
    for (u32 i = 0; i < count; i++) {
        // For 3 submeshes, index 1 gives off, on, off. An index at or beyond the count turns all
        // of them off.
        const bool on = index < 0 || u32(index) == i;
        f_0036abd8(ref<u32>(submeshes + 4 * i), on ? 1 : 0, 0, 0, sp);
    }
    return ret(r0);
}

GUEST_FN(f_000c02fc) { return ret(1); }

// Assign a member callback (holder, function, adjustment, object).
GUEST_FN(f_000ba478) {
    CallbackHolder fresh{};
    fresh.manager = gaddr(vt_ViewerCall0) | 1;
    fresh.storage[0] = r1;
    fresh.storage[1] = r2;
    fresh.storage[2] = r3;
    CallbackHolder swap{};
    // The new callback reaches the holder by way of `swap`, while the holder's former content ends
    // up in `fresh`, which is then destroyed. The old callback is thus dropped only after the new
    // one is in place.
    f_000b8a3c(gaddr(&swap), gaddr(&fresh), 0, 0, sp);
    f_000b8a3c(gaddr(&fresh), r0, 0, 0, sp);
    f_000b8a3c(r0, gaddr(&swap), 0, 0, sp);
    viewer_destroy_callback(fresh, sp);
    return ret(r0);
}

namespace {
// Managers of the plain member callbacks (source storage, destination storage, operation).
u64 plain_manager(u32 src, u32 dst, u32 op) {
    // Clone and move are the same three-word copy because the storage owns nothing; other
    // operations, destroy included, leave both sides untouched.
    if (op == CALLBACK_CLONE || op == CALLBACK_MOVE)
        for (u32 i = 0; i < 3; i++) ref<u32>(dst + 4 * i) = ref<u32>(src + 4 * i);
    return ret(src);
}

// The bound object and the operation to call on it; 0 when the viewer is gone.
u32 bound_call(u32 storage, u32& object) {
    const u32 function = ref<u32>(storage);
    const s32 adjustment = ref<s32>(storage + 4);
    // The pair follows the ARM member-pointer form: bit 0 of the adjustment marks a virtual
    // function, the rest is the offset times two. An adjustment of 9 means offset 4 and virtual,
    // with `function` then a byte offset into the object's table. The toolbar binds with 0, a
    // direct address.
    object = ref<u32>(storage + 8) + u32(adjustment >> 1);
    // The check uses the unadjusted address, as that is what the live set holds, and comes before
    // the table read so a destroyed viewer's memory is not read.
    if (!viewer_alive(ref<u32>(storage + 8))) return 0;
    return (adjustment & 1) ? ref<u32>(ref<u32>(object) + function) : function;
}
}  // namespace

GUEST_FN(f_000b8af8) { return plain_manager(r0, r1, r2); }
GUEST_FN(f_000b8b34) { return plain_manager(r0, r1, r2); }
GUEST_FN(f_000b8b9c) { return plain_manager(r0, r1, r2); }

// Invokers (storage) and (storage, argument).
GUEST_FN(f_000b8bd8) {
    u32 object = 0;
    if (const u32 fn = bound_call(r0, object)) call_ind(fn, object, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_000b8b70) {
    u32 object = 0;
    if (const u32 fn = bound_call(r0, object)) call_ind(fn, object, r1, 0, 0, sp);
    return ret(r0);
}

// Static initialisation: the toolbar table starts empty and is destroyed at exit.
GUEST_FN(f_000b8d80) {
    for (auto& h : g_viewer_toolbar) h = CallbackHolder{};
    // __aeabi_atexit takes the object first and the function second. The object is 0 because the
    // handler works on the global table directly.
    imp___aeabi_atexit(0, guest_word_value(GuestWord(f_000b98e0)), data_object("__dso_handle"), 0, sp);
    return ret(r0);
}
GUEST_INIT(f_000b8d80);

GUEST_FN(f_000b98e0) {
    // Entries go in reverse order, as C++ destroys array elements; the decrement inside the
    // condition lets the unsigned index stop after 0.
    for (u32 i = TOOLBAR_REGIONS; i-- > 0;) viewer_destroy_callback(g_viewer_toolbar[i], sp);
    return ret(r0);
}

// The 3 by 4 identity-pattern matrix (function-local static).
GUEST_FN(f_000b9750) {
    if (first_use(g_matrix_guard, sp)) {
        // Indices 0, 5 and 10 are the multiples of 5 below 12, which is the diagonal of three rows
        // of four.
        for (u32 i = 0; i < 12; i++) g_matrix[i] = (i % 5 == 0) ? kIdentityDiagonal : kIdentityOther;
        imp___cxa_guard_release(gaddr(&g_matrix_guard), 0, 0, 0, sp);
    }
    return ret(gaddr(g_matrix));
}

// That matrix's 12 values followed by four copies of a constant (function-local static).
GUEST_FN(f_000b97e4) {
    if (first_use(g_matrix16_guard, sp)) {
        // Each matrix has its own guard, so the first one can be initialised from inside the
        // initialisation of the second.
        const u32 m = lo32(f_000b9750(0, 0, 0, 0, sp));
        for (u32 i = 0; i < 12; i++) g_matrix16[i] = ref<float>(m + 4 * i);
        for (u32 i = 12; i < 16; i++) g_matrix16[i] = kMatrixTail;
        imp___cxa_guard_release(gaddr(&g_matrix16_guard), 0, 0, 0, sp);
    }
    return ret(gaddr(g_matrix16));
}
