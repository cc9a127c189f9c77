// Guest layouts of the scene engine's object model: the counted bases, Object3D and its
// records, Transform, Transformable, the node graph, cameras, keyframe animation and the small
// render-state classes; their class ids, virtual slot numbers and shared constants, and the
// calling helpers every unit of the engine uses (release, counted store, creation).
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

// ---- counted bases ----

struct RefCountedWords {
    u32 vtable;
    s32 count;  // 0 after construction, -1 after destruction
};
static_assert(sizeof(RefCountedWords) == 8);

// Slots every counted class keeps first.
constexpr u32 SLOT_DESTROY = 0;
constexpr u32 SLOT_DESTROY_FREE = 1;
constexpr u32 SLOT_RELEASE_TEST = 2;
constexpr u32 SLOT_ADDREF = 3;

// Slots of Object3D and every scene class.
constexpr u32 SLOT_CREATE_EMPTY = 6;
constexpr u32 SLOT_UPDATE_PROPERTY = 7;
constexpr u32 SLOT_UPDATE_PROPERTY_FIXED = 8;
constexpr u32 SLOT_ANIMATION_DONE = 9;
constexpr u32 SLOT_COPY_INTO = 10;
constexpr u32 SLOT_FIND_IN_REFERENCES = 11;
constexpr u32 SLOT_ANIMATE_REFERENCES = 12;
constexpr u32 SLOT_GET_REFERENCES = 13;
constexpr u32 SLOT_CLASS_ID = 14;
constexpr u32 SLOT_CLASS_TEST = 15;
constexpr u32 OBJECT3D_SLOTS = 18;

// Slot 6 of the counted arrays: clear.
constexpr u32 SLOT_ARRAY_CLEAR = 6;

// ---- counted element arrays ----

struct ArrayBlock {
    u32 vtable;
    s32 refs;
    u32 data;  // first element; the word before it holds the element count
    s32 element_size;
    s32 count;
    u8 owns_data;
    u8 pad[3];
};
static_assert(sizeof(ArrayBlock) == 24);

struct CountedArray {
    u32 vtable;
    s32 refs;
    s32 count;
    u32 block;  // ArrayBlock, counted
};
static_assert(sizeof(CountedArray) == 16);

// ---- Transform ----

struct Transform {
    u32 vtable;
    s32 refs;
    float m[16];  // column-major: row r, column c at 4c + r
};
static_assert(sizeof(Transform) == 72);

// ---- Object3D and its records ----

struct WordVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};
static_assert(sizeof(WordVector) == 16);

struct SceneWString {
    u32 begin;
    u32 end;
    u32 cap_end;
    u32 alloc[2];
};
static_assert(sizeof(SceneWString) == 20);

struct Object3D {
    u32 vtable;
    s32 refs;
    WordVector tracks;  // counted AnimationTrack references (entries may be null)
    s32 user_id;
    u32 spare;  // read by nothing here; never copied
    u8 animation_enabled;
    u8 pad[3];
    SceneWString name;
    u32 user_params;  // UserParameterTable, or null
};
static_assert(sizeof(Object3D) == 60);
static_assert(offsetof(Object3D, user_id) == 24 && offsetof(Object3D, animation_enabled) == 32);
static_assert(offsetof(Object3D, name) == 36 && offsetof(Object3D, user_params) == 56);

// A shared handle to a user parameter's bytes: handles sharing one payload form a ring.
struct ParameterValueHandle {
    u32 next;
    u32 prev;
    u32 payload;  // ByteVector {begin, end, capacity end, allocator word}
};
static_assert(sizeof(ParameterValueHandle) == 12);

// Node of the UserParameterTable (a red-black tree): tree header, key, handle.
struct UserParameterNode {
    u32 right, left, parent;
    u8 colour;
    u8 pad[3];
    s32 id;
    ParameterValueHandle handle;
};
static_assert(sizeof(UserParameterNode) == 32);

// The policy record of the prime rehash policy (maximum load, growth factor, next resize).
struct ScenePolicy {
    float max_load;
    float growth;
    u32 next_resize;
};

struct CopyMapNode {
    u32 key;
    u32 value;
    u32 next;
};
static_assert(sizeof(CopyMapNode) == 12);

// Hash map from a source object to its copy: bucket array (bucket count + 1 words, the last a -1
// sentinel), counts, policy, and the single initial bucket with its sentinel.
struct CopyMap {
    u32 unused;
    u32 buckets;
    u32 bucket_count;
    u32 element_count;
    ScenePolicy policy;
    u32 single_bucket[2];
};
static_assert(sizeof(CopyMap) == 36);

struct DuplicateContext {
    WordVector fixups;  // addresses of reference fields in copies
    CopyMap copies;
};
static_assert(sizeof(DuplicateContext) == 52);

struct FindQuery {
    s32 id;  // -1: by name
    SceneWString name;
    u32 result;
};
static_assert(sizeof(FindQuery) == 28);

// Reference array of get references: third word length, fourth word a storage object whose third
// word points at the elements.
struct ReferenceArray {
    u32 w0, w1;
    s32 length;
    u32 storage;
};

// ---- Transformable, Node, Group, World, Camera ----

struct Transformable {
    Object3D base;
    float translation[3];
    float scale[3];
    float orientation[4];
    float anim_translation[3];
    float anim_scale[3];
    float anim_orientation[4];
    u8 translation_animated;
    u8 scale_animated;
    u8 orientation_animated;
    u8 pad;
    u32 general;  // counted Transform, or null
    Transform composite;
    u8 composite_valid;
    u8 pad2[3];
    Transform world;
};
static_assert(offsetof(Transformable, translation) == 60 && offsetof(Transformable, general) == 144);
static_assert(offsetof(Transformable, composite) == 148 && offsetof(Transformable, world) == 224);
static_assert(sizeof(Transformable) == 296);

struct Node {
    Transformable base;
    u32 parent;  // not counted
    u8 rendering_enabled;
    u8 pad[3];
    s32 alpha_factor;  // 16.16
    u32 scope;
    u32 render_data;  // NodeRenderData, or null
};
static_assert(sizeof(Node) == 316);

// Render data a node owns for its links and named sets (the renderer's record).
struct NodeRenderData {
    u32 named_sets[2];  // shared reference {NodeNamedSetMap, control block}
    u32 unused;
    WordVector links;  // NodeLink {object, link value}, 8 bytes each
};
static_assert(sizeof(NodeRenderData) == 28);

struct NodeNamedSet {
    s32 kind;
    s32 value;
    WordVector objects;  // counted references (keyframe sequences)
};
static_assert(sizeof(NodeNamedSet) == 24);

struct NamedSetMapNode {
    s32 id;
    NodeNamedSet set;
    u32 next;
};
static_assert(sizeof(NamedSetMapNode) == 32);

struct NodeNamedSetMap {
    u32 unused;
    u32 buckets;
    u32 bucket_count;
    u32 element_count;
};

struct Group {
    Node base;
    u32 children_begin;
    u32 children_end;
    u32 children_cap;
};
static_assert(sizeof(Group) == 328);

struct World {
    Group base;
    u32 background;
    u32 active_camera;
};
static_assert(sizeof(World) == 336);

struct Camera {
    Node base;
    s32 projection_type;
    float fov_or_height;
    float aspect;
    float near_distance;
    float far_distance;
    Transform projection;
    u8 up_to_date;
    u8 pad[3];
};
static_assert(sizeof(Camera) == 412);

// ---- keyframe animation ----

struct KeyframeSequence {
    Object3D base;
    s32 keyframe_count;
    s32 component_count;
    s32 interpolation;
    s32 duration;
    s32 repeat_mode;
    s32 valid_first;
    s32 valid_last;
    u32 times;  // count-prefixed block of s32
    s32 current_key;
    s32 next_key;
    s32 first_time;
    s32 last_time;
    u32 values16;    // 32-bit boolean
    u32 scale_bias;  // count-prefixed floats, or null
    u32 values;      // count-prefixed floats or u16
};
static_assert(sizeof(KeyframeSequence) == 120);

struct AnimationController {
    Object3D base;
    s32 active_start;
    s32 active_end;
    float weight;
    float speed;
    float reference_sequence_time;
    s32 reference_world_time;
};
static_assert(sizeof(AnimationController) == 84);

struct AnimationTrack {
    Object3D base;
    u32 sequence;    // counted KeyframeSequence
    u32 controller;  // counted AnimationController
    s32 property;
    CountedArray values;
    CountedArray no_values;
};
static_assert(sizeof(AnimationTrack) == 104);

// ---- render-state components ----

struct CompositingMode {
    Object3D base;
    s32 blending;
    u32 extra;  // counted component without a setter
    s32 alpha_threshold;
    u8 depth_test;
    u8 depth_write;
    u8 colour_write;
    u8 alpha_write;
    s32 depth_offset_factor;
    s32 depth_offset_units;
};
static_assert(sizeof(CompositingMode) == 84);

struct Fog {
    Object3D base;
    s32 mode;
    float density;
    float near_distance;
    float far_distance;
    u32 colour;
};
static_assert(sizeof(Fog) == 80);

struct Background {
    Object3D base;
    u32 colour;
    u8 colour_clear;
    u8 depth_clear;
    u8 pad[2];
};
static_assert(sizeof(Background) == 68);

struct PolygonMode {
    Object3D base;
    s32 culling;
    s32 winding;
    u8 two_sided_lighting;
    u8 local_camera_lighting;
    u8 perspective_correction;
    u8 pad;
};
static_assert(sizeof(PolygonMode) == 72);

struct RandomGenerator {
    u32 vtable;
    s32 refs;
    u32 state_low;
    u32 state_high;
};
static_assert(sizeof(RandomGenerator) == 16);

// ---- images and textures ----

// Record the renderer fills for an image's texture; the owner is told when the image dies.
struct TextureBinding {
    u32 unset0, unset1;
    u32 cleared[6];
    u32 image;
    u32 owner;  // renderer, or null; slot 36 of its table is called with (owner, record)
    u32 unset2;
};
static_assert(sizeof(TextureBinding) == 44);

struct Image2D {
    Object3D base;
    u32 binding;  // TextureBinding
    u32 format;   // code in the low byte; 0x8000 for every code without mipmap levels
    s32 width;
    s32 height;
    u8 pixels_pending;
    u8 owns_storage;
    u8 pad[2];
    s32 dirty[4];  // x, y, width, height
    s32 bits_per_pixel;
    s32 level_count;
    u32 levels;  // count-prefixed block of level pointers; each level a count-prefixed byte block
    s32 allocated_levels;
};
static_assert(offsetof(Image2D, binding) == 60 && offsetof(Image2D, dirty) == 80);
static_assert(sizeof(Image2D) == 112);

struct Texture2D {
    Transformable base;
    u32 image;  // counted Image2D
    u32 blend_colour;
    s32 blending;
    s32 image_filter;
    s32 level_filter;
    s32 wrapping_s;
    s32 wrapping_t;
};
static_assert(sizeof(Texture2D) == 324);

// ---- appearance ----

struct AppearanceBase {
    Object3D base;
    s32 layer;
    u32 extra;             // counted component without a setter
    u32 polygon_mode;      // counted PolygonMode
    u32 compositing_mode;  // counted CompositingMode
};
static_assert(sizeof(AppearanceBase) == 76);

struct Appearance {
    AppearanceBase base;
    u32 auxiliary;          // counted component without a setter
    CountedArray textures;  // two counted Texture2D references in the block's data
    u32 material;
    u32 fog;
    float surface_parameter;
    float texture_offset[2];
    float texture_rotation;
    float colour[4];  // red, green, blue, alpha
    float alpha_factor;
};
static_assert(offsetof(Appearance, textures) == 80 && offsetof(Appearance, surface_parameter) == 104);
static_assert(sizeof(Appearance) == 140);

constexpr s32 APPEARANCE_TEXTURE_SLOTS = 2;

// ---- vertex data ----

struct VertexArray {
    Object3D base;
    s32 vertex_count;
    s32 component_count;
    s32 component_type;  // 1 byte, 2 short, 3 fixed 16.16, 4 float, 5 half float
    u32 data;            // count-prefixed storage, or external
    u8 external_storage;
    u8 pad[3];
    s32 offset;       // bytes from data to vertex 0
    s32 vertex_size;  // bytes
    s32 stride;       // elements of the component type
    u32 unused;
};
static_assert(sizeof(VertexArray) == 96);

struct TexCoordSet {
    u32 vtable;
    u32 array;  // counted VertexArray
    float scale;
    float bias[2];
};
static_assert(sizeof(TexCoordSet) == 20);

struct VertexBuffer {
    Object3D base;
    s32 vertex_count;
    u32 default_colour;
    u32 positions;  // counted VertexArray
    float position_scale;
    float position_bias[3];
    u32 colours;
    u32 normals;
    u32 fourth;
    CountedArray tex_coords;  // two TexCoordSet records (owned) or nulls
    u32 skin_a;
    u32 skin_b;
    u8 mutable_;
    u8 pad[3];
    u32 storage;  // count-prefixed block, or null
    u8 normals_used;
    u8 pad2[3];
};
static_assert(offsetof(VertexBuffer, tex_coords) == 100 && sizeof(VertexBuffer) == 136);

constexpr s32 VERTEX_BUFFER_TEX_SETS = 2;

// ---- index data ----

struct DrawRange {
    s32 first;
    s32 count;
};

struct IndexBuffer {
    Object3D base;
    s32 first_index;  // negative: the explicit indices are used
    s32 primitive_count;
    CountedArray indices;        // CountedShortArray, unsigned
    CountedArray strip_lengths;  // CountedShortArray, unsigned
    u8 flag;
    u8 pad[3];
    s32 primitive_type;
    u32 ranges_begin, ranges_end, ranges_cap;  // DrawRange, global new
};
static_assert(offsetof(IndexBuffer, indices) == 68 && offsetof(IndexBuffer, flag) == 100);
static_assert(sizeof(IndexBuffer) == 120);

constexpr s32 PRIMITIVE_TRIANGLES = 8;
constexpr u32 SLOT_TO_TRIANGLE_LIST = 17;

// ---- meshes ----

struct MergedEntry {
    u32 appearance;    // counted
    u32 index_buffer;  // counted
};

struct Mesh {
    Node base;
    float colour[4];
    u8 merged_dirty;
    u8 merge_submeshes;
    u8 pad[2];
    WordVector merged;     // MergedEntry
    u32 vertex_buffer;     // counted
    WordVector submeshes;  // counted Submesh references, entries may be null
    u8 flag_a;
    u8 flag_b;
    u8 pad2[2];
};
static_assert(offsetof(Mesh, colour) == 316 && offsetof(Mesh, vertex_buffer) == 352);
static_assert(sizeof(Mesh) == 376);

struct Submesh {
    Object3D base;
    u32 appearance;    // counted
    u32 index_buffer;  // counted
    u32 owner;         // Mesh, not counted
    u8 enabled;
    u8 pad[3];
};
static_assert(sizeof(Submesh) == 76);

constexpr u32 MESH_SLOTS = 22;
constexpr u32 SLOT_MESH_FLAG_B = 18;
constexpr u32 SLOT_MESH_SET_FLAG_B = 19;
constexpr u32 SLOT_DRAWABLE_COUNT = 20;
constexpr u32 SLOT_DRAWABLE_SUBMESH = 21;

struct BoneBinding {
    u32 bone;        // counted Node
    Transform rest;  // mesh coordinates to the bone's at binding time
};
static_assert(sizeof(BoneBinding) == 76);

struct SkinnedMesh {
    Mesh base;
    u32 skeleton;         // counted Group, its parent the mesh
    WordVector bindings;  // BoneBinding
    WordVector matrices;  // Transform, one per binding
    u32 spare[2];         // counted, never stored here
};
static_assert(sizeof(SkinnedMesh) == 420);

constexpr s32 COMPONENT_BYTE = 1;
constexpr s32 COMPONENT_SHORT = 2;
constexpr s32 COMPONENT_FIXED = 3;
constexpr s32 COMPONENT_FLOAT = 4;
constexpr s32 COMPONENT_HALF = 5;

constexpr s32 FORMAT_ALPHA = 96;
constexpr s32 FORMAT_LUMINANCE = 97;
constexpr s32 FORMAT_LUMINANCE_ALPHA = 98;
constexpr s32 FORMAT_RGB = 99;
constexpr s32 FORMAT_RGBA = 100;
constexpr s32 FORMAT_RGB565 = 101;
constexpr s32 FORMAT_FIRST = 96;
constexpr s32 FORMAT_LAST = 125;
constexpr u32 FORMAT_SINGLE_LEVEL = 0x8000;

// ---- class ids ----

constexpr s32 CLASS_ANIMATION_CONTROLLER = 1;
constexpr s32 CLASS_ANIMATION_TRACK = 2;
constexpr s32 CLASS_APPEARANCE = 3;
constexpr s32 CLASS_BACKGROUND = 4;
constexpr s32 CLASS_CAMERA = 5;
constexpr s32 CLASS_COMPOSITING_MODE = 6;
constexpr s32 CLASS_FOG = 7;
constexpr s32 CLASS_POLYGON_MODE = 8;
constexpr s32 CLASS_GROUP = 9;
constexpr s32 CLASS_IMAGE2D = 10;
constexpr s32 CLASS_TEXTURE2D = 17;
constexpr s32 CLASS_KEYFRAME_SEQUENCE = 19;
constexpr s32 CLASS_TRIANGLE_STRIP_ARRAY = 11;
constexpr s32 CLASS_INDEX_BUFFER = 27;
constexpr s32 CLASS_VERTEX_ARRAY = 20;
constexpr s32 CLASS_VERTEX_BUFFER = 21;
constexpr s32 CLASS_WORLD = 22;
// The engine's own ids of the intermediate bases (10 apart, as the loader's records expect).
constexpr s32 CLASS_MESH = 14;
constexpr s32 CLASS_SKINNED_MESH = 16;
constexpr s32 CLASS_SUBMESH = 100;
constexpr s32 CLASS_TRANSFORMABLE = 110;
constexpr s32 CLASS_NODE = 120;
constexpr s32 CLASS_APPEARANCE_BASE = 130;

// ---- animation constants ----

constexpr s32 PROPERTY_ALPHA = 256;
constexpr s32 PROPERTY_COLOR = 258;
constexpr s32 PROPERTY_ORIENTATION = 268;
constexpr s32 PROPERTY_SCALE = 270;
constexpr s32 PROPERTY_TRANSLATION = 275;
constexpr s32 PROPERTY_VISIBILITY = 276;
constexpr s32 PROPERTY_TEXTURE_OFFSET = 277;
constexpr s32 PROPERTY_TEXTURE_ROTATION = 278;

constexpr s32 INTERPOLATION_LINEAR = 176;
constexpr s32 INTERPOLATION_SLERP = 177;
constexpr s32 INTERPOLATION_SPLINE = 178;
constexpr s32 INTERPOLATION_SQUAD = 179;
constexpr s32 INTERPOLATION_STEP = 180;
constexpr s32 REPEAT_CONSTANT = 192;
constexpr s32 REPEAT_LOOP = 193;

constexpr s32 VALIDITY_UNLIMITED = 0x7FFFFFFF;

// The most components a keyframe sample carries (the sampling buffers hold four).
constexpr s32 MAX_KEYFRAME_COMPONENTS = 4;

constexpr s32 PROJECTION_GENERIC = 48;
constexpr s32 PROJECTION_PARALLEL = 49;
constexpr s32 PROJECTION_PERSPECTIVE = 50;

// ---- vtables of the classes here ----

extern u32 vt_RefCounted[4];
extern u32 vt_EngineObject[6];
extern u32 vt_ArrayBlock[4];
extern u32 vt_Transform[6];
extern u32 vt_RandomGenerator[6];
extern u32 vt_Object3D[OBJECT3D_SLOTS];
extern u32 vt_Transformable[OBJECT3D_SLOTS];
extern u32 vt_Node[OBJECT3D_SLOTS];
extern u32 vt_Group[OBJECT3D_SLOTS];
extern u32 vt_World[OBJECT3D_SLOTS];
extern u32 vt_Camera[OBJECT3D_SLOTS];
extern u32 vt_KeyframeSequence[OBJECT3D_SLOTS];
extern u32 vt_AnimationController[OBJECT3D_SLOTS];
extern u32 vt_AnimationTrack[OBJECT3D_SLOTS];
extern u32 vt_CompositingMode[OBJECT3D_SLOTS];
extern u32 vt_Fog[OBJECT3D_SLOTS];
extern u32 vt_Background[OBJECT3D_SLOTS];
extern u32 vt_PolygonMode[OBJECT3D_SLOTS];
extern u32 vt_Image2D[OBJECT3D_SLOTS];
extern u32 vt_Texture2D[OBJECT3D_SLOTS];
extern u32 vt_AppearanceBase[OBJECT3D_SLOTS];
extern u32 vt_Appearance[OBJECT3D_SLOTS];
extern u32 vt_TextureSlotArray[7];
extern u32 vt_VertexArray[OBJECT3D_SLOTS];
extern u32 vt_VertexBuffer[OBJECT3D_SLOTS];
extern u32 vt_IndexBuffer[OBJECT3D_SLOTS];
extern u32 vt_Mesh[MESH_SLOTS];
extern u32 vt_Submesh[OBJECT3D_SLOTS];
extern u32 vt_SkinnedMesh[MESH_SLOTS];
extern u32 vt_TriangleStripArray[OBJECT3D_SLOTS];
extern u32 vt_TexCoordSetArray[7];
extern u32 vt_TexCoordSet[2];

// ---- calling helpers ----

namespace scene {

inline u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }

// Storage for a new scene object: the default Allocator's aligned allocate, alignment 4.
inline u32 allocate_object(u32 size, u32 sp) {
    return gallocator_aligned(default_allocator(sp), size, 0, 0, 4, 0, sp);
}

inline void add_ref(u32 obj, u32 sp) {
    if (obj) vcall(obj, SLOT_ADDREF, 0, 0, 0, sp);
}
// The intrusive release: true when the object was destroyed.
inline bool release(u32 obj, u32 sp) { return lo32(f_0003da64(obj, 0, 0, 0, sp)) != 0; }

// Counted store: the new reference first, then the old one goes.
inline void counted_store(u32& field, u32 value, u32 sp) {
    add_ref(value, sp);
    release(field, sp);
    field = value;
}

inline void global_delete(u32 block, u32 sp) { f_0027e660(block, 0, 0, 0, sp); }
inline u32 global_new(u32 size, u32 sp) { return lo32(f_0027e8e8(size, 0, 0, 0, sp)); }

inline s32 class_id(u32 obj, u32 sp) { return s32(lo32(vcall(obj, SLOT_CLASS_ID, 0, 0, 0, sp))); }
inline bool is_a(u32 obj, s32 id, u32 sp) {
    return lo32(vcall(obj, SLOT_CLASS_TEST, u32(id), 0, 0, sp)) != 0;
}

inline float fl(u32 bits) { return asf(bits); }

}  // namespace scene
