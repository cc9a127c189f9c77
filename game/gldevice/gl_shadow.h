// The caching GL device's record of the whole GL ES 1.1 state (GlShadowState) and its
// sub-records: clip planes, lights, the material, matrix stacks, texture units, and the texture
// and buffer handles with copies of their contents.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/gldevice/gl_device.h"

// Parts a shadow keeps, re-applies and copies.
constexpr u32 SHADOW_TEXTURE_CONTENTS = 0x01;
constexpr u32 SHADOW_BUFFER_CONTENTS = 0x02;
constexpr u32 SHADOW_MATRIX_STACKS = 0x04;
constexpr u32 SHADOW_TEXTURE_UNITS = 0x08;
constexpr u32 SHADOW_LIGHTS = 0x10;
constexpr u32 SHADOW_CLIP_PLANES = 0x20;
constexpr u32 SHADOW_ALL_PARTS = 0x3F;

constexpr u32 SHADOW_CAPS = 22;
constexpr u32 SHADOW_HINTS = 5;
constexpr u32 SHADOW_ARRAYS = 4;
constexpr u32 SHADOW_TEX_PARAMS = 5;
// Bytes the device allocates for its shadow.
constexpr u32 SHADOW_ALLOC_SIZE = 516;

// A growable array of record pointers on the global heap.
struct PtrArray {
    u32 begin, end, cap;
};

// A circular doubly linked list head; nodes are {next, prev, value} on the global heap.
struct ListHead {
    u32 next, prev;
};
struct ListNode {
    u32 next, prev, value;
};

// Client vertex array state.
struct ShadowArray4 {
    s32 size;
    u32 type;
    s32 stride;
    u32 pointer;
};
struct ShadowArray3 {
    u32 type;
    s32 stride;
    u32 pointer;
};

struct ShadowClipPlane {
    u8 enabled;
    u8 pad[3];
    float equation[4];
};
static_assert(sizeof(ShadowClipPlane) == 20);

struct ShadowLight {
    u32 vtable;
    u8 enabled;
    u8 pad[3];
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emission_slot[4];
    float position[4];
    float spot_direction[3];
    float spot_exponent;
    float spot_cutoff;
    float constant_attenuation;
    float linear_attenuation;
    float quadratic_attenuation;
};
static_assert(sizeof(ShadowLight) == 30 * 4);

struct ShadowMaterial {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emission[4];
    float shininess;
};
static_assert(sizeof(ShadowMaterial) == 68);

struct MatrixStack {
    u32 allocator;
    ListHead entries;  // first node is the top; values point past a {16} count word
};

struct ShadowTextureUnit {
    u32 allocator;
    u32 bound_texture;  // TextureHandle address with texture contents kept, else the GL name
    u8 tex_coord_array_enabled;
    u8 pad0[3];
    ShadowArray4 tex_coord_array;
    float current_tex_coord[4];
    u8 coord_replace;
    u8 pad1[3];
    u32 env_mode;
    float env_color[4];
    u32 combine_rgb, combine_alpha;
    float rgb_scale, alpha_scale;
    u32 operand_rgb[3];
    u32 operand_alpha[3];
    u32 source_rgb[3];
    u32 source_alpha[3];
    u32 texture_matrix;  // MatrixStack
};

// Control block of a shared record: counts, the record, and whether the block disposes of it.
struct SharedControl {
    s32 use_count;
    s32 weak_count;
    u32 object;
    u8 flags;  // top bit: the block owns the record
    u8 pad[3];
};

struct TextureHandle {
    u32 name;            // GL name
    SharedPtr contents;  // the ShadowTexture and its control block
};

constexpr u32 TEXTURE_STORED_NONE = 0;
constexpr u32 TEXTURE_STORED_LEVELS = 1;
constexpr u32 TEXTURE_STORED_COMPRESSED = 2;

struct ShadowTexture {
    u32 vtable;
    u32 allocator;
    u32 kind;
    u32 mag_filter, min_filter, wrap_s, wrap_t, generate_mipmap;
    struct {
        u32 unpack_alignment, format, width, height, type;
    } level0;
    PtrArray levels;  // level copies (address past the count word), one slot per level
    ListHead images;  // ShadowTextureImage
};

constexpr u32 IMAGE_WHOLE = 1;
constexpr u32 IMAGE_SUB = 2;

struct ShadowTextureImage {
    u32 allocator;
    u32 entry_kind;
    s32 level;
    u32 format;
    s32 x_offset, y_offset;
    s32 width, height;
    u32 image_size;
    u32 data;  // past the count word
};

struct BufferHandle {
    u32 name;
    SharedPtr contents;  // the ShadowBuffer and its control block
};

struct ShadowBuffer {
    u32 allocator;
    u32 data;  // past the count word, or 0
    u32 size;
    u32 usage;
};

struct GlShadowState {
    u32 allocator;
    u8 caps[SHADOW_CAPS];
    u8 pad0[2];
    u32 alpha_func;
    float alpha_ref;
    u32 blend_src, blend_dst;
    u32 cull_face_mode;
    u32 front_face;
    float clear_color[4];
    float clear_depth;
    s32 clear_stencil;
    PtrArray clip_planes;
    float current_color[4];
    u8 color_mask[4];
    u32 depth_func;
    u8 depth_mask;
    u8 pad1[3];
    float depth_near, depth_far;
    float fog_mode;
    float fog_density, fog_start, fog_end;
    float fog_color[4];
    u32 hints[SHADOW_HINTS];
    float light_model_ambient[4];
    float light_model_two_side;
    float line_width;
    PtrArray lights;
    u32 logic_op;
    u32 material;
    u32 matrix_mode;
    u32 modelview_stack;
    u32 projection_stack;
    float current_normal[3];
    s32 pack_alignment;
    s32 unpack_alignment;
    float point_size_min;
    float point_size_max;
    float point_fade_threshold;
    float point_distance_attenuation[3];
    float point_size;
    float polygon_offset_factor, polygon_offset_units;
    float sample_coverage_value;
    u8 sample_coverage_invert;
    u8 pad2[3];
    s32 scissor_box[4];
    u8 scissor_box_set;
    u8 pad3[3];
    u32 shade_model;
    u32 stencil_func;
    s32 stencil_ref;
    u32 stencil_value_mask;
    u32 stencil_write_mask;
    u32 stencil_fail, stencil_depth_fail, stencil_depth_pass;
    s32 viewport[4];
    u8 viewport_set;
    u8 pad4[3];
    ShadowArray4 vertex_array;
    ShadowArray4 color_array;
    ShadowArray3 normal_array;
    ShadowArray3 point_size_array;
    u8 array_enabled[SHADOW_ARRAYS];
    ListHead textures;  // TextureHandle
    u32 default_texture_params[SHADOW_TEX_PARAMS];
    PtrArray texture_units;
    u32 active_texture;
    u32 client_active_texture;
    ListHead buffers;  // BufferHandle
    u32 bound_array_buffer;
    u32 bound_element_array_buffer;
    u32 part_mask;
};
static_assert(offsetof(GlShadowState, alpha_func) == 28 && offsetof(GlShadowState, lights) == 200 &&
              offsetof(GlShadowState, textures) == 428 && offsetof(GlShadowState, part_mask) == 492);
static_assert(sizeof(GlShadowState) <= SHADOW_ALLOC_SIZE);

// The capabilities of `caps`, the hint targets, the client arrays and the texture parameters, in
// record order.
extern const u32 kShadowCaps[SHADOW_CAPS];
extern const u32 kShadowHints[SHADOW_HINTS];
extern const u32 kShadowArrays[SHADOW_ARRAYS];
extern const u32 kShadowTexParams[SHADOW_TEX_PARAMS];

// Index of `cap` in `caps`, or -1.
int shadow_cap_index(u32 cap);

// Small helpers over the records.
inline GlShadowState& shadow_at(u32 a) { return ref<GlShadowState>(a); }
inline u32 ptr_array_count(const PtrArray& a) { return (a.end - a.begin) / 4; }
inline u32 ptr_array_at(const PtrArray& a, u32 i) { return ref<u32>(a.begin + 4 * i); }
// The record at index i of the array, or 0 when i is outside it.
inline u32 ptr_array_get(const PtrArray& a, u32 i) { return i < ptr_array_count(a) ? ptr_array_at(a, i) : 0; }

// A cleared record from `allocator` (alignment 4), 0 when none; its free.
u32 shadow_record_alloc(u32 allocator, u32 size, u32 sp);
void shadow_record_free(u32 allocator, u32 p, u32 sp);
// Global heap.
u32 shadow_heap_alloc(u32 size, u32 sp);
void shadow_heap_free(u32 block, u32 sp);
// A block from `allocator` that begins with a count word; answers the address past it (0 when
// the allocation failed). The free takes that address.
u32 counted_block_alloc(u32 allocator, u32 count, u32 bytes, u32 sp);
void counted_block_free(u32 allocator, u32 data, u32 sp);

// List helpers: append a node for `value`; unlink and free a node.
u32 list_append(u32 head, u32 value, u32 sp);
void list_unlink(u32 node, u32 sp);
inline bool list_empty(u32 head) { return ref<ListHead>(head).next == head; }
inline void list_init(u32 head) { ref<ListHead>(head) = {head, head}; }

// True when `handle` is one of the handles of the list at `head` (names the caller passes are
// only trusted when they are).
bool list_holds(u32 head, u32 handle);

// The top matrix of a stack (address of 16 floats), or 0 when the stack is empty.
u32 matrix_stack_top(u32 stack);
// Frees every entry of a stack (matrices through its allocator, nodes on the global heap).
void matrix_stack_clear(u32 stack, u32 sp);
// A new stack header from `allocator` holding one copy of the identity; 0 when out of memory.
u32 matrix_stack_new(u32 allocator, u32 sp);
// Frees the stack's entries and the header through `allocator`.
void matrix_stack_delete(u32 stack, u32 allocator, u32 sp);

// Shared-pointer release of a texture handle's and a buffer handle's contents.
void texture_handle_release(u32 handle, u32 sp);
void buffer_handle_release(u32 handle, u32 sp);

// Texture helpers: the level slot count, and the bytes per pixel of a format and type.
u32 shadow_bytes_per_pixel(u32 format, u32 type);
bool shadow_stored_type(u32 type);

// Where the shadow dumps send their lines (nothing by default): a host observer for diagnostics.
using GlDumpSink = void (*)(const char* line);
extern GlDumpSink g_gl_dump_sink;

extern u32 vt_ShadowLight[];
extern u32 vt_ShadowTexture[];
