// Guest layouts of the 3D renderer: the GL state cache device, the scene renderer and its render
// queue, the GL ES renderer, render targets and renderbuffers, data buffers and byte orders,
// transform nodes and the deferred texture release list; their virtual slot numbers, GL values
// and the small helpers the renderer's units share.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/scene/scene_types.h"
#include "guest.h"
#include "protos.h"

// ---- GL values ----

namespace gl {
constexpr u32 ZERO = 0, ONE = 1;
constexpr u32 SRC_COLOR = 0x0300, ONE_MINUS_SRC_COLOR = 0x0301, SRC_ALPHA = 0x0302,
              ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr u32 DST_COLOR = 0x0306, ONE_MINUS_DST_COLOR = 0x0307;
constexpr u32 NEVER = 0x0200, LEQUAL = 0x0203, GEQUAL = 0x0206, ALWAYS = 0x0207;
constexpr u32 FRONT = 0x0404, BACK = 0x0405, CW = 0x0900, CCW = 0x0901;
constexpr u32 CULL_FACE = 0x0B44, LIGHTING = 0x0B50, FOG = 0x0B60, DEPTH_TEST = 0x0B71;
constexpr u32 ALPHA_TEST = 0x0BC0, BLEND = 0x0BE2, TEXTURE_2D = 0x0DE1, POLYGON_OFFSET_FILL = 0x8037;
constexpr u32 COLOR_MATERIAL = 0x0B57, LIGHT0 = 0x4000;
constexpr u32 VIEWPORT = 0x0BA2, MATRIX_MODE = 0x0BA0, UNPACK_ALIGNMENT = 0x0CF5, EXTENSIONS = 0x1F03;
constexpr u32 ACTIVE_TEXTURE = 0x84E0, CLIENT_ACTIVE_TEXTURE = 0x84E1;
constexpr u32 VERTEX_ARRAY = 0x8074, NORMAL_ARRAY = 0x8075, COLOR_ARRAY = 0x8076,
              TEXTURE_COORD_ARRAY = 0x8078;
constexpr u32 MODELVIEW = 0x1700, PROJECTION = 0x1701, TEXTURE = 0x1702;
constexpr u32 SMOOTH = 0x1D01;
constexpr u32 DEPTH_BUFFER_BIT = 0x0100, COLOR_BUFFER_BIT = 0x4000;
constexpr u32 BYTE = 0x1400, UNSIGNED_BYTE = 0x1401, SHORT = 0x1402, UNSIGNED_SHORT = 0x1403, FLOAT = 0x1406;
constexpr u32 FIXED = 0x140C;
constexpr u32 ALPHA = 0x1906, RGB = 0x1907, RGBA = 0x1908, LUMINANCE = 0x1909, LUMINANCE_ALPHA = 0x190A;
constexpr u32 UNSIGNED_SHORT_4_4_4_4 = 0x8033, UNSIGNED_SHORT_5_5_5_1 = 0x8034, UNSIGNED_SHORT_5_6_5 = 0x8363;
constexpr u32 NEAREST = 0x2600, LINEAR = 0x2601;
constexpr u32 NEAREST_MIPMAP_NEAREST = 0x2700, LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr u32 NEAREST_MIPMAP_LINEAR = 0x2702, LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr u32 TEXTURE_MAG_FILTER = 0x2800, TEXTURE_MIN_FILTER = 0x2801;
constexpr u32 TEXTURE_WRAP_S = 0x2802, TEXTURE_WRAP_T = 0x2803, REPEAT = 0x2901, CLAMP_TO_EDGE = 0x812F;
constexpr u32 TEXTURE0 = 0x84C0;
constexpr u32 TEXTURE_ENV = 0x2300, TEXTURE_ENV_MODE = 0x2200, TEXTURE_ENV_COLOR = 0x2201;
constexpr u32 MODULATE = 0x2100, DECAL = 0x2101, ADD = 0x0104, BLEND_MODE = 0x0BE2, REPLACE = 0x1E01;
constexpr u32 COMBINE = 0x8570, COMBINE_RGB = 0x8571, COMBINE_ALPHA = 0x8572;
constexpr u32 SRC0_RGB = 0x8580, SRC1_RGB = 0x8581, SRC0_ALPHA = 0x8588, SRC1_ALPHA = 0x8589;
constexpr u32 CONSTANT = 0x8576, PREVIOUS = 0x8578;
constexpr u32 LIGHT_MODEL_AMBIENT = 0x0B53;
constexpr u32 FOG_DENSITY = 0x0B62, FOG_START = 0x0B63, FOG_END = 0x0B64, FOG_MODE = 0x0B65,
              FOG_COLOR = 0x0B66;
constexpr u32 EXP = 0x0800;
constexpr u32 POINTS = 0, LINES = 1, LINE_STRIP = 3, TRIANGLES = 4, TRIANGLE_STRIP = 5;
constexpr u32 FRAMEBUFFER_BINDING = 0x8CA6, READ_FRAMEBUFFER = 0x8CA8, DRAW_FRAMEBUFFER = 0x8CA9;
constexpr u32 FRAMEBUFFER_COMPLETE = 0x8CD5, COLOR_ATTACHMENT0 = 0x8CE0, DEPTH_ATTACHMENT = 0x8D00;
constexpr u32 FRAMEBUFFER = 0x8D40, RENDERBUFFER = 0x8D41, RENDERBUFFER_WIDTH = 0x8D42,
              RENDERBUFFER_HEIGHT = 0x8D43;
constexpr u32 RGBA8 = 0x8058, DEPTH_COMPONENT16 = 0x81A5;
}  // namespace gl

// ---- GL state cache device ----

struct GlStateCache {
    u32 vtable;
    u32 gl;  // GlInterface part of the wrapped device
    s32 viewport[4];
    s32 active_texture;
    s32 client_active_texture;
    u8 normal_array_on, color_array_on, vertex_array_on, pad0;
    s32 matrix_mode;
    s32 framebuffer_binding;
    u8 blend_on, fog_on, depth_test_on, cull_face_on;
    u8 polygon_offset_fill_on, alpha_test_on, pad1[2];
    s32 blend_src, blend_dst;
    s32 depth_mask;
    s32 color_mask_rgb, color_mask_alpha;
    s32 alpha_func;
    float alpha_ref;
    s32 shade_model;
    s32 cull_face_mode;
    s32 front_face;
    float polygon_offset_factor, polygon_offset_units;
};
static_assert(offsetof(GlStateCache, matrix_mode) == 36 && offsetof(GlStateCache, blend_src) == 52);
static_assert(sizeof(GlStateCache) == 100);

// Device slots the renderer and the render targets call.
namespace dev {
constexpr u32 PIXEL_STOREI = 4, ACTIVE_TEXTURE = 5, BIND_TEXTURE = 6, CLIENT_ACTIVE_TEXTURE = 7;
constexpr u32 GEN_TEXTURES = 8, DELETE_TEXTURES = 9, DISABLE = 10, DISABLE_CLIENT_STATE = 11, ENABLE = 12;
constexpr u32 ENABLE_CLIENT_STATE = 13, GET_INTEGERV = 14, MATRIX_MODE = 15, TEX_SUB_IMAGE_2D = 16;
constexpr u32 TEX_IMAGE_2D = 17, COMPRESSED_TEX_SUB_IMAGE_2D = 18, COMPRESSED_TEX_IMAGE_2D = 19,
              VIEWPORT = 20;
constexpr u32 BIND_FRAMEBUFFER = 21, BIND_RENDERBUFFER = 22, CHECK_FRAMEBUFFER_STATUS = 23;
constexpr u32 DELETE_FRAMEBUFFERS = 24, DELETE_RENDERBUFFERS = 25, FRAMEBUFFER_RENDERBUFFER = 26;
constexpr u32 FRAMEBUFFER_TEXTURE_2D = 27, GEN_FRAMEBUFFERS = 28, GEN_RENDERBUFFERS = 29;
constexpr u32 GET_RENDERBUFFER_PARAMETERIV = 30, RENDERBUFFER_STORAGE = 31,
              RENDERBUFFER_STORAGE_MULTISAMPLE = 32;
constexpr u32 DISCARD_FRAMEBUFFER = 33, RESOLVE_MULTISAMPLE = 34, BLEND_FUNC = 35, DEPTH_MASK = 36;
constexpr u32 COLOR_MASK = 37, CULL_FACE = 38, FRONT_FACE = 39, POLYGON_OFFSET = 40, RESYNCHRONIZE = 41;
constexpr u32 HAS_EXTENSION = 42, ALPHA_FUNC = 43, SHADE_MODEL = 44;
}  // namespace dev

extern u32 vt_GlStateCache[45];

// ---- deferred texture release list ----

constexpr u32 RELEASE_LIST_NAMES = 128;
struct TextureReleaseList {
    s32 count;
    u32 names[RELEASE_LIST_NAMES + 1];  // entries 1..count are pending; entry 0 is never used
    u32 device;                         // the GlStateCache the names are deleted through
};
extern TextureReleaseList g_texture_release_list;

// ---- data buffers ----

struct DataBuffer {
    u32 vtable;
    s32 refs;
    s32 capacity;
    s32 limit;
    s32 position;
    s32 mark;
};
struct ByteDataBuffer {
    DataBuffer base;
    u32 order;  // ByteOrder
};
struct HeapByteDataBuffer {
    ByteDataBuffer base;
    u32 data;  // storage after its size word, or null
};
static_assert(sizeof(HeapByteDataBuffer) == 32);

// Slots of the heap buffer: its data address, and the operation called around handing it to GL.
constexpr u32 BUFFER_SLOT_DATA = 11;
constexpr u32 BUFFER_SLOT_SYNC = 12;
constexpr u32 BYTE_ORDER_SLOT_PUT = 2;
constexpr u32 BYTE_ORDER_SLOT_GET = 3;

extern u32 g_current_byte_order;  // ByteOrder that new byte buffers take
extern u32 g_little_endian_order, g_big_endian_order, g_native_order;

// ---- render targets ----

struct GlRenderbuffer {
    u32 vtable;
    u32 device;
    u32 name;
};
struct RenderTarget {
    u32 vtable;
    u32 device;
    u32 texture;  // counted Texture2D
    SharedPtr colour_buffer;
    SharedPtr depth_buffer;
    u32 framebuffer;
    s32 width;
    s32 height;
    u8 supported;
    u8 pad[3];
};
static_assert(sizeof(RenderTarget) == 44);
constexpr u32 RENDER_TARGET_SLOT_WIDTH = 2;
constexpr u32 RENDER_TARGET_SLOT_HEIGHT = 3;
extern u32 vt_RenderTarget[4];
extern u32 vt_GlRenderbuffer[4];

// ---- transform nodes ----

struct TransformNode {
    u32 parent;
    u8 absolute;
    u8 world_dirty;
    u8 local_dirty;
    u8 pad;
    float translation[3];
    float scale[3];
    float rotation[4];
    float local_matrix[16];
    float world_matrix[16];
};
static_assert(sizeof(TransformNode) == 176);

// ---- scene renderer and render queue ----

struct RenderQueueEntry {
    u32 mesh;
    u32 world_matrix;
    s32 layer;
    s32 blending;
    u8 skinned;
    u8 pad[3];
    u32 appearance;
    u32 index_buffer;
    u32 vertex_buffer;
};
static_assert(sizeof(RenderQueueEntry) == 32);

struct RenderQueue {
    u32 begin, end, cap;
};

struct SceneRenderer {
    u32 vtable;
    s32 refs;
    u32 camera;  // counted Camera
    u32 scope_mask;
    SharedPtr orientation_source;
    float orientation_matrix[16];
    Transform camera_to_world;
    Transform world_to_camera;
    Transform projection;
    Transform scratch;
    RenderQueue queue;
    s32 draw_budget;
};
static_assert(offsetof(SceneRenderer, camera_to_world) == 88 && offsetof(SceneRenderer, queue) == 376);
static_assert(sizeof(SceneRenderer) == 392);

// A mesh instance placed by a transform node, and the owner that holds the node.
struct RenderInstanceOwner {
    u32 transform_node;
    u8 enabled_a, enabled_b, pad[2];
};
struct RenderInstance {
    u32 owner;
    u8 enabled_a, enabled_b, pad[2];
    u32 mesh;  // counted Mesh
};
// The list object of the instance passes: a vector of RenderInstance pointers.
struct RenderInstanceList {
    u32 begin, end, cap;
};

constexpr s32 BLEND_ALPHA = 64;
constexpr s32 BLEND_REPLACE = 68;

// ---- GL ES renderer ----

constexpr u32 MAX_TEXTURE_UNITS = 8;
constexpr s32 MODEL_VIEW_DEPTH = 6;

struct ModelViewStack {
    s32 capacity;
    s32 top;
    u32 entries;  // capacity matrices of 16 floats, after a 32-bit element count
};

struct GlTextureRecord {
    u32 next, prev;
    u32 name;
    s32 mag_filter, min_filter, wrap_s, wrap_t;
    s32 size_estimate;
    u32 image;
    u32 renderer;
    u32 spare;
};
static_assert(sizeof(GlTextureRecord) == sizeof(TextureBinding));
static_assert(offsetof(GlTextureRecord, image) == offsetof(TextureBinding, image));
static_assert(offsetof(GlTextureRecord, renderer) == offsetof(TextureBinding, owner));

struct FloatScratch {
    u32 begin, end, cap;  // floats, global new
};

struct GlesRenderer {
    SceneRenderer base;
    u32 device;
    SharedPtr render_target;
    ModelViewStack model_view;
    u32 default_appearance;
    u32 default_fog;
    Transform texture_transforms[MAX_TEXTURE_UNITS];
    float material_colour[4];
    s32 unit_count;
    u32 current_tex_coord_arrays;  // unitCount pointers after a count word
    u32 current_appearance;
    u32 current_vertex_buffer;
    u32 current_fog;
    u32 current_compositing_mode;
    u32 current_polygon_mode;
    u32 current_textures;  // unitCount pointers after a count word
    u8 tex_coord_array_on[MAX_TEXTURE_UNITS];
    u8 texture_matrix_identity[MAX_TEXTURE_UNITS];
    u8 texture_matrix_plain[MAX_TEXTURE_UNITS];
    u32 texture_matrix_appearance[MAX_TEXTURE_UNITS];
    u8 unit_texture_on[MAX_TEXTURE_UNITS];
    u8 arrays_changed;
    u8 colour_unit_on;
    u8 pad0[2];
    s32 colour_unit;
    u8 deformed_draw;
    u8 pad1[3];
    u32 bone_indices;
    u32 bone_weights;
    u32 bone_state;
    u32 white_texture;
    u32 deformed_positions;  // counted HeapByteDataBuffer
    u32 records_next, records_prev;
    FloatScratch deform_scratch;
    u32 bone_ranges;
    u32 mapped_positions;
};
static_assert(offsetof(GlesRenderer, texture_transforms) == 424);
static_assert(sizeof(GlesRenderer) == 1172);

constexpr u32 STALE = 0xFFFFFFFFu;

// Renderer slots.
namespace rslot {
constexpr u32 SET_CAMERA = 18, RENDER_NODE = 6, APPLY_CAMERA_MATRICES = 8, PUSH_MODEL = 9, POP_MODEL = 10;
constexpr u32 CLEAR_BACKGROUND = 13, DRAW_SUBMESH = 28, DRAW_SKINNED_SUBMESH = 29, INVALIDATE_STATE = 30;
constexpr u32 RELEASE_TEXTURE = 36;
}  // namespace rslot
extern u32 vt_GlesRenderer[37];
extern u32 vt_SceneRenderer[4];

// Node slots used by the passes: camera hooks and whether the renderer loads the world matrix.
constexpr u32 NODE_SLOT_PREPARE_FOR_VIEW = 16;
constexpr u32 NODE_SLOT_PREPARE_FOR_VIEW_AT = 17;
constexpr u32 MESH_SLOT_SKIPS_MODEL_TRANSFORM = SLOT_MESH_FLAG_B;

namespace render {

inline GlesRenderer& renderer(u32 a) { return ref<GlesRenderer>(a); }

// Device calls.
inline u32 dcall(u32 device, u32 slot, u32 a = 0, u32 b = 0, u32 c = 0, u32 sp = 0) {
    return lo32(vcall(device, slot, a, b, c, sp));
}
void dev_enable(u32 device, u32 cap, u32 sp);
void dev_disable(u32 device, u32 cap, u32 sp);

// Column-major 4x4 product out = a x b (out may alias either).
void mat_mul(float* out, const float* a, const float* b);

// A fresh empty shared pointer: no object, a new 16-byte control block (use 1, weak 1).
SharedPtr fresh_shared(u32 sp);
// A shared pointer over `obj` with a control block that disposes of it through its deleting
// destructor (null control block when the block cannot be allocated).
SharedPtr owning_shared(u32 obj, u32 sp);
// Replaces `field` by a share of `src` when the objects differ (the old share dropped).
void shared_assign(SharedPtr& field, const SharedPtr& src, u32 sp);

// Arrays behind a 32-bit element count from the default allocator; freed from the count word.
u32 counted_alloc(u32 count, u32 element_size, u32 sp);
void counted_free(u32 data, u32 element_size, u32 sp);

// Deferred texture names.
void queue_texture_name(u32 name, u32 sp);

// GL calls with stack arguments.
void gl_tex_image_2d(u32 dev, u32 level, u32 ifmt, s32 w, s32 h, u32 fmt, u32 type, u32 data, u32 sp);

}  // namespace render
