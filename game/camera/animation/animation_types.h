// Guest layouts of the animation definitions (clips with their events and ranges, the names of
// the part nodes) and of the animation player with its per-clip blend entries, and the helpers
// the definition and player units share.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/system/containers/ordered_map.h"

struct ClipEvent {
    WString name;
    s32 frame;
};
static_assert(sizeof(ClipEvent) == 24);

struct ClipRange {
    WString name;
    s32 startFrame;
    s32 endFrame;
};
static_assert(sizeof(ClipRange) == 28);

struct ClipDefinition {
    s32 startFrame;
    s32 endFrame;
    u8 loop;
    u8 pad0[3];
    s32 blendLength;
    u8 cutIn;
    u8 rootMotion;
    u8 pad1[2];
    u32 blendKey;         // interned id of the clip's animation in the blend node's record
    ObjectVector events;  // SharedSlot entries of ClipEvent
    ObjectVector ranges;  // SharedSlot entries of ClipRange
};
static_assert(offsetof(ClipDefinition, blendKey) == 20 && sizeof(ClipDefinition) == 56);

struct AnimationDefinition {
    u32 vtable;
    float headerValue;
    u8 blended;
    u8 pad[3];
    ObjectVector nodeNames;  // SharedSlot entries of WString
    OrderedMapWords clips;   // name -> SharedSlot of ClipDefinition
};
static_assert(offsetof(AnimationDefinition, nodeNames) == 12 && sizeof(AnimationDefinition) == 60);

struct ClipBlendEntry {
    u8 active;
    u8 pad[3];
    float time;         // the clip's own time, from its start
    u32 clip;           // ClipDefinition (possibly the default clip)
    SharedSlot weight;  // FixedStepTicker
};
static_assert(sizeof(ClipBlendEntry) == 24);

struct NodeArray {
    u32 begin, end, cap;  // counted Node references, global new
};

struct AnimationPlayer {
    u32 vtable;
    WString currentClip;
    float timeScale;
    float time;
    s32 clipStart;
    s32 clipEnd;
    float speed;
    u32 flags;
    u32 root;       // counted Object3D
    u32 blendNode;  // counted Node or null
    NodeArray partNodes;
    float baseTime;
    float weightSum;
    SharedSlot definition;
    OrderedMapWords blendEntries;  // clip name -> SharedSlot of ClipBlendEntry
    u32 endListener;
    u32 eventListener;
    u32 rangeListener;
    float motionDelta[4];
    u32 motionNode;
    u32 motionReference;
    WString motionClip;
    s32 motionTime;
    float motionSample[4];
};
static_assert(offsetof(AnimationPlayer, flags) == 44 && offsetof(AnimationPlayer, root) == 48);
static_assert(offsetof(AnimationPlayer, definition) == 76 && offsetof(AnimationPlayer, blendEntries) == 88);
static_assert(offsetof(AnimationPlayer, endListener) == 120 &&
              offsetof(AnimationPlayer, rangeListener) == 128);
static_assert(offsetof(AnimationPlayer, motionClip) == 156 && sizeof(AnimationPlayer) == 196);

// Flags of the player.
constexpr u32 PLAYER_PLAYING = 0x02;
constexpr u32 PLAYER_REVERSE = 0x04;
constexpr u32 PLAYER_LOOPING = 0x08;
constexpr u32 PLAYER_CLIP_KNOWN = 0x40;
constexpr u32 PLAYER_OWNER_MARK = 0x80;

// Options of play.
constexpr u32 PLAY_REVERSE = 0x04;
constexpr u32 PLAY_LOOP = 0x08;
constexpr u32 PLAY_RESTART = 0x10;
constexpr u32 PLAY_CUT = 0x20;

// Slots of the listeners.
constexpr u32 END_LISTENER_CLIP_END = 0;
constexpr u32 EVENT_LISTENER_EVENT = 0;
constexpr u32 RANGE_LISTENER_ENTER = 0, RANGE_LISTENER_PROGRESS = 1, RANGE_LISTENER_LEAVE = 2;

extern u32 vt_AnimationDefinition[];
extern u32 vt_AnimationPlayer[];
extern u32 vt_ClipDefinitionBlock[];

namespace anim {

// Releases a handle to a record that starts with a WString (a node name, event or range): the
// last use destroys the string and frees the record.
void release_named_record(SharedPtr& p, u32 sp);
// The clip of the name in the definition, or the default clip (also without a definition).
u32 clip_or_default(u32 definition, u32 name, u32 sp);

}  // namespace anim
