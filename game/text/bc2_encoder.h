// The colour half of BC2 (S3TC DXT3) blocks: the records of the block encoder (distinct colours of
// a 4x4 block, the one-colour fit over precomputed tables, the least-squares cluster fit along the
// principal axis), its constants and its tables.
#pragma once

#include <cfloat>
#include <cstddef>

#include "guest.h"

namespace bc2 {

// Channel scales (byte and 5/6-bit code <-> unit interval), rounding offset, pixel weight, error
// metric, the principal-axis solver's thresholds and fallback axis component, the largest error.
constexpr float S8 = 255.0f, S5 = 31.0f, S6 = 63.0f, R = 0.5f, W1 = 1.0f;
constexpr float MX = 1.0f, MY = 1.0f, MZ = 1.0f;
constexpr float EHI = 1.0e-3f, ELO = -1.0e-9f, U = 1.0f;
constexpr float FMAX = FLT_MAX;
constexpr s32 SOLID_BEST_START = 0x7FFFFFFF;

struct BlockColours {
    s32 count;
    float points[16][3];  // x from byte 2, y from byte 1, z from byte 0
    float weights[16];
    s32 remap[16];
    u8 flag;
    u8 pad[3];
};
static_assert(offsetof(BlockColours, weights) == 196 && offsetof(BlockColours, remap) == 260);
static_assert(offsetof(BlockColours, flag) == 324 && sizeof(BlockColours) == 328);

struct SolidColourFit {
    u32 vtable;
    u32 colours;
    u32 word8;
    u8 colour[3];  // x, y, z as bytes
    u8 pad0;
    float start[3];
    float end[3];
    u8 index;
    u8 pad1[3];
    s32 error;
    s32 best;
};
static_assert(offsetof(SolidColourFit, start) == 16 && offsetof(SolidColourFit, index) == 40);
static_assert(offsetof(SolidColourFit, best) == 48 && sizeof(SolidColourFit) == 52);

struct OrderedPartitionFit {
    u32 vtable;
    u32 colours;
    u8 gap[16];
    float weighted[16][3];  // 24
    float points[16][3];    // 216
    float weights[16];      // 408
    float metric[3];        // 472
    float alpha[16];        // 484
    float beta[16];         // 548
    float xsum[3];          // 612
    float best;             // 624
    s32 order[16];          // 628
};
static_assert(offsetof(OrderedPartitionFit, weighted) == 24 && offsetof(OrderedPartitionFit, points) == 216);
static_assert(offsetof(OrderedPartitionFit, weights) == 408 && offsetof(OrderedPartitionFit, metric) == 472);
static_assert(offsetof(OrderedPartitionFit, alpha) == 484 && offsetof(OrderedPartitionFit, beta) == 548);
static_assert(offsetof(OrderedPartitionFit, xsum) == 612 && offsetof(OrderedPartitionFit, best) == 624);
static_assert(offsetof(OrderedPartitionFit, order) == 628 && sizeof(OrderedPartitionFit) == 692);

// One-colour tables: 256 entries of four candidates {start code, end code, error}; the 6-bit table
// follows the 5-bit one.
constexpr u32 SOLID_TABLE_BYTES = 256 * 12;
// Address of the 5-bit table (the 6-bit table is SOLID_TABLE_BYTES later).
u32 solid_tables();

}  // namespace bc2

extern u32 vt_SolidColourFit[1];
extern u32 vt_OrderedPartitionFit[1];
