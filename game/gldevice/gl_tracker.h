// The GL state tracker (kind 3): a function-table backend that keeps the last arguments of every
// fixed-function state call, mirrors the three current matrices and keeps a copy of every texture
// image, so that it can re-create all of it in a fresh GL context.
#pragma once

#include <cstddef>

#include "game/gldevice/gl_device.h"

// GL limits read at construction, with blocks nothing else reads (released at destruction).
struct TrackerLimits {
    u32 left0[7];
    s32 clip_plane_count;
    u32 clip_plane_blocks;  // array of clip_plane_count pointers to 16-byte blocks
    u32 left1[19];
    s32 light_count;
    u32 light_blocks;  // 116-byte blocks, after the header {116, count}
    u32 left2;
    u32 blocks68[2];
    u32 left3[6];
    s32 texture_unit_count;
    u32 texture_unit_blocks;  // 92-byte blocks, after the header {92, count}
    u32 left4[10];
    u32 capabilities;  // TrackerCapabilities
    u32 left5[68];
};
static_assert(sizeof(TrackerLimits) == 120 * 4);

struct TrackerCapabilities {
    u32 clip_plane_bytes;
    s32 clip_plane_count;
    u32 light_bytes;
    s32 light_count;
    u32 left[6];
    u32 caps[22];
};
static_assert(sizeof(TrackerCapabilities) == 32 * 4);

// Fog, light model, light, material and point parameter records.
struct ParamRecord {
    u8 set;
    u8 vector;  // 1 when recorded through the vector entry point
    u8 pad[2];
    u32 pname;
    float values[4];
};
static_assert(sizeof(ParamRecord) == 24);

constexpr u32 TEXENV_SLOTS = 18;
constexpr u32 TEXENV_NO_SLOT = 35;
constexpr u32 TRACKER_CAPS = 25;
constexpr u32 TRACKER_LIGHTS = 3377;  // the value of GL_MAX_LIGHTS, one record per light enum
constexpr u32 TRACKER_CLIP_PLANES = 6;
constexpr u32 TEX_PARAMS = 5;
constexpr u32 GL_MODELVIEW = 0x1700;

struct TrackedTexture {
    u32 name;                                  // GL name
    u32 images_begin, images_end, images_cap;  // TrackedTextureImage pointers, upload order
    u32 unused;
    u32 prev, next;
    u32 allocator;
};
static_assert(sizeof(TrackedTexture) == 32);

struct TrackedTextureImage {
    u32 target;
    u32 opaque[38];
    u32 data;  // copy of the image (global heap), or 0
    s32 border;
    s32 internal_format;
    s32 width;
    s32 height;
    u32 size;  // bytes of the copy
    u32 format;
    u32 type;
    u32 unused;
    float params[TEX_PARAMS];
    u32 zero;
    u8 compressed;
    u8 pad[3];
    s32 level;
};

struct GlStateTracker {
    GlFunctionTableBackend base;
    TrackerLimits limits;
    u32 texture_head;
    u32 bound_texture;
    u32 cleared_word;
    u32 texture_allocator;
    u32 tex_param_target;
    float tex_params[TEX_PARAMS];  // min filter, mag filter, wrap s, wrap t, generate mipmap
    float tex_env[2][TEXENV_SLOTS];
    u8 caps[TRACKER_CAPS];
    u8 viewport_set;
    u8 restored;
    u8 pad0;
    s32 viewport[4];
    float matrices[3][16];  // modelview, projection, texture
    struct {
        u8 set;
        u32 func;
        float ref;
    } alpha_func;
    struct {
        u8 set;
        float rgba[4];
    } clear_color;
    struct {
        u8 set;
        float depth;
    } clear_depth;
    struct {
        u8 set;
        float equation[4];
    } clip_planes[TRACKER_CLIP_PLANES];
    struct {
        u8 set;
        float rgba[4];
    } color;
    struct {
        u8 set;
        float near_far[2];
    } depth_range;
    ParamRecord fog;
    ParamRecord light_model;
    ParamRecord lights[TRACKER_LIGHTS];
    struct {
        u8 set;
        float width;
    } line_width;
    ParamRecord materials[3];
    ParamRecord point_parameter;
    struct {
        u8 set;
        float size;
    } point_size;
    struct {
        u8 set;
        float factor, units;
    } polygon_offset;
    struct {
        u8 set;
        u32 v[2];
    } blend_func, hint, pixel_store;
    struct {
        u8 set;
        u32 v[1];
    } cull_face, depth_func, front_face, logic_op, shade_model, active_texture, clear, stencil_mask;
    struct {
        u8 set;
        u8 flag;
    } depth_mask;
    struct {
        u8 set;
        s32 v[4];
    } scissor;
    struct {
        u8 set;
        u32 v[3];
    } stencil_func, stencil_op;
    u32 matrix_mode;
    u8 client_arrays[5];  // colour, normal, point size, texture coordinate, vertex
    // Which texture environment slots and texture parameters were set since construction.
    u8 tex_env_set[2][TEXENV_SLOTS];
    u8 tex_params_set[TEX_PARAMS];
};

extern u32 vt_GlStateTracker[];
extern u32 vt_GlStateTrackerAux[];
extern u32 vt_GlStateTrackerGl[];
