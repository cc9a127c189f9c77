// Guest layouts of the level scene objects: the scene base (table and owning world), the standard
// and variant scenes with their scene holder, and the segment scene with its scrolling row of
// segments, tint tween and countdown. Also the scene tables' slots the world calls.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/system/text/wstring.h"
#include "guest.h"

struct LevelSceneBase {
    u32 vtable;
    u32 world;  // GameWorld
};
static_assert(sizeof(LevelSceneBase) == 8);

// The standard and the variant scene: the base and a scene holder whose word +8 (scene +16) is
// the counted root Group the level's scene file is loaded into.
struct LevelScene {
    LevelSceneBase base;
    ModelHolder holder;
};
static_assert(offsetof(LevelScene, holder) == 8 && sizeof(LevelScene) == 76);

constexpr int SEGMENT_TEMPLATES = 4;
constexpr int SEGMENT_COUNT = 6;

// Tween record {time, duration, flags, curve}.
struct TintTween {
    u32 words[4];
};

struct SegmentScene {
    LevelScene scene;
    u32 sceneNode;                     // +76 counted Node
    TintTween tint;                    // +80
    u32 templates[SEGMENT_TEMPLATES];  // +96 counted
    u32 segments[SEGMENT_COUNT];       // +112 counted
    float offsets[SEGMENT_COUNT];      // +136 along x
    u8 running;                        // +160 countdown running
    u8 pad[3];
    s32 countdown;   // +164 milliseconds
    u32 tintColour;  // +168 ARGB
};
static_assert(offsetof(SegmentScene, sceneNode) == 76 && offsetof(SegmentScene, tint) == 80);
static_assert(offsetof(SegmentScene, templates) == 96 && offsetof(SegmentScene, segments) == 112);
static_assert(offsetof(SegmentScene, offsets) == 136 && offsetof(SegmentScene, running) == 160);
static_assert(offsetof(SegmentScene, countdown) == 164 && offsetof(SegmentScene, tintColour) == 168);
static_assert(sizeof(SegmentScene) == 172);

// Scene table slots: 0 destructor, 1 deleting destructor, 2 set-up, 3 reset (level begins),
// 4 how to populate the level, 5 per-frame update (ms), 6 the scene holder, 7 and 8 two values the
// world keeps, 9 the camera's field of view, 10 and 11 the class's own queries.
namespace LevelSceneSlot {
enum : u32 {
    SetUp = 2,
    Reset = 3,
    Populate = 4,
    Update = 5,
    ValueA = 7,
    ValueB = 8,
    FieldOfView = 9,
    Holder = 11
};
}

extern u32 vt_StandardScene[];
extern u32 vt_VariantScene[];
extern u32 vt_DerivedVariantScene[];
extern u32 vt_SegmentScene[];

// The template name of a level node description's name or path: the whole name, or for a path
// ("/.../name") the part after its second '/'. False (no template) for a path without one.
bool level_template_name(const WString& name, u32& begin, u32& end);
