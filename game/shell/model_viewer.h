// Guest layout of the model viewer state: an application state that shows one model, prefab or
// material preview in a world of its own, turned and zoomed by dragging, with its animation clips
// browsed by tapping and a toolbar of seven tap regions along the bottom edge. Also the layouts of
// the objects of other subsystems the viewer reads directly, and the host-side helpers its two
// units and their tests share.
#pragma once

#include <cstddef>

#include "game/camera/animation/animation_types.h"
#include "game/core/sync_types.h"
#include "game/docs/record_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// Touch state of the in-game controls: a tap recogniser following twelve fingers.
constexpr u32 TOUCH_STATE_SIZE = 364;
constexpr u32 TOUCH_STATE_OWNER = 8;  // word: the object the recogniser reports to

// Ordered map from a UTF-16 name to a value: a balanced (AA) search tree of nodes from the global
// heap; a node's level is 1 at the leaves.
struct ViewerCache {
    u32 root;
    u32 count;
};
struct ModelCacheNode {
    u32 left;
    u32 right;
    u32 level;
    WString key;
    SharedSlot value;  // the ModelInstance
};
static_assert(offsetof(ModelCacheNode, value) == 32 && sizeof(ModelCacheNode) == 44);
struct MaterialCacheNode {
    u32 left;
    u32 right;
    u32 level;
    WString key;
    u32 value;  // counted scene object
};
static_assert(sizeof(MaterialCacheNode) == 36);

struct ModelViewerState {
    AppState base;
    u32 camera;  // counted Camera; 0 until the first tick
    float distance;
    u32 world;  // counted World; 0 until the first tick
    float yaw;
    s32 activeTouch;  // -1: none
    s32 lastX;
    s32 lastY;
    s32 curX;
    s32 curY;
    u8 touchState[TOUCH_STATE_SIZE];
    u8 instanceMode;  // 1: the current instance is shown, 0: the material object
    u8 prefabShown;
    u8 playing;
    u8 pad;
    s32 currentClip;      // index into the instance's clip table; -1: none
    s32 browsePosition;   // position in the name-ordered clip list; -1: none
    s32 selectedSubmesh;  // -1: all
    SharedSlot instance;  // ModelInstance
    u32 materialObject;   // counted scene object; 0: none
    s32 materialTime;     // ms
    WString modelName;
    WString prefabName;
    WString materialName;
    ViewerCache modelCache;
    ViewerCache materialCache;
};
static_assert(offsetof(ModelViewerState, touchState) == 56 &&
              offsetof(ModelViewerState, instanceMode) == 420);
static_assert(offsetof(ModelViewerState, instance) == 436 && offsetof(ModelViewerState, modelName) == 456);
static_assert(offsetof(ModelViewerState, modelCache) == 516 && sizeof(ModelViewerState) == 532);
constexpr u32 MODEL_VIEWER_SIZE = sizeof(ModelViewerState);

// Operations of the viewer's table beyond the state's.
constexpr u32 VIEWER_SLOT_TICK = 8;  // (notification) -> 1

// Notification codes the viewer handles besides the tick; touches carry the id in a third word.
constexpr s32 NOTE_TOUCH_DOWN = 1;
constexpr s32 NOTE_TOUCH_MOVE = 2;
constexpr s32 NOTE_TOUCH_UP = 3;
constexpr s32 NOTE_TOUCH_CANCEL = 4;
constexpr s32 NOTE_TAP = 1001;
constexpr u32 NOTE_TOUCH_ID = 16;  // byte offset of the touch id in a touch notification

// ---- objects of other subsystems, as the viewer reads them ----

// The viewer's instances are scene holders (game/camera): the scene node and the animation
// player's shared pointer; the player keeps its flag word, its definition (whose clip map holds the
// clip names) and the name of its current clip.
constexpr u32 MODEL_INSTANCE_SIZE = sizeof(SceneHolder);
constexpr u32 MODEL_INSTANCE_NODE = offsetof(SceneHolder, node);
constexpr u32 MODEL_INSTANCE_PLAYER = offsetof(SceneHolder, player);  // SharedPtr; empty for prefab instances
constexpr u32 ANIM_PLAYER_FLAGS = offsetof(AnimationPlayer, flags);
constexpr u32 ANIM_FLAG_RUNNING = PLAYER_PLAYING;
constexpr u32 ANIM_PLAYER_DEFINITION = offsetof(AnimationPlayer, definition);  // SharedPtr
constexpr u32 ANIM_PLAYER_CURRENT = offsetof(AnimationPlayer, currentClip);    // WString
constexpr u32 ANIM_PLAY_RESTART = PLAY_RESTART;  // play option: start even when the clip is current
// Scene objects.
constexpr u32 WORLD_SIZE = 336;
constexpr u32 BACKGROUND_SIZE = 68;
constexpr u32 CAMERA_SIZE = 412;
constexpr u32 MESH_SUBMESHES = 304;       // begin of the vector of submesh pointers
constexpr u32 MATERIAL_ANIMATIONS = 312;  // begin, end of the material preview's animated materials
constexpr u32 COUNTED_ADD_REF = 3;
// The drawing object's operation that renders a world with its active camera.
constexpr u32 DRAWING_SLOT_RENDER_WORLD = 10;
// The UI element's binding: SharedPtr to the ChoiceBinding the element shows.
constexpr u32 ELEMENT_BINDING = 124;
// Record packages: the instance's class, the class's descriptor, the descriptor's name operation.
constexpr u32 RECORD_INSTANCE_CLASS = 16;
constexpr u32 RECORD_CLASS_DESCRIPTOR = 28;
constexpr u32 DESCRIPTOR_SLOT_NAME = 5;

struct HandleVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 allocator;
};

// Seven toolbar regions, one callback each.
constexpr u32 TOOLBAR_REGIONS = 7;
extern CallbackHolder g_viewer_toolbar[TOOLBAR_REGIONS];

extern u32 vt_ModelViewerState[];
extern u32 vt_ViewerCall0[];       // member callback without argument {manager, invoker}
extern u32 vt_ViewerCall1[];       // member callback with one argument
extern u32 vt_ViewerGetterCall[];  // member callback answering a name

// The toolbar region of a tap at x in the bottom band, -1 for none.
int viewer_toolbar_region(s32 x);
// Whether `viewer` is a constructed and not yet destroyed viewer: the viewer's callbacks outlive
// it in the toolbar table and in the UI bindings, and do nothing once it is gone.
bool viewer_alive(u32 viewer);
void viewer_set_alive(u32 viewer, bool alive);

// ---- shared by the two units ----
ModelViewerState& viewer_at(u32 a);
void viewer_make_string(WString& s, const char16_t* text, u32 sp);
void viewer_free_string(u32 s, u32 sp);
void viewer_assign_string(u32 dst, const WString& src, u32 sp);
int viewer_compare(const WString& a, const WString& b);
bool viewer_equal(const WString& a, const WString& b);
// A new object of `size` bytes from the default allocator (0 when it fails).
u32 viewer_allocate(u32 size, u32 sp);
// Fills `h` with a member callback {function, adjustment, object} of the given table.
void viewer_bind(CallbackHolder& h, u32 table, u32 function, u32 object);
void viewer_destroy_callback(CallbackHolder& h, u32 sp);
u32 viewer_instance_node(const ModelViewerState& v);
u32 viewer_instance_player(const ModelViewerState& v);
// Releases a counted scene object (0 ignored).
void viewer_release(u32 obj, u32 sp);
void viewer_add_ref(u32 obj, u32 sp);

// ---- the viewer's own logic, shared by its operations and the tests ----
// Everything notify does after the touch state has seen the notification; answers the byte.
u32 viewer_handle_note(u32 viewer, u32 note, u32 sp);
// The next browse position: -1 (none) between the last and the first of `count` clips.
s32 viewer_browse_step(s32 position, s32 count, bool next);
// The next selected submesh: -1 (all) between the last and the first of `count` submeshes.
s32 viewer_submesh_step(s32 selected, s32 count, bool next);
// Removes every cached model's node from the viewer's world, in name order.
void viewer_remove_cached_nodes(u32 viewer, u32 sp);
