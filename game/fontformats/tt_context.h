// The TrueType bytecode interpreter's records: the execution context of one run (a local of the
// run entry), the graphics-state block, and the checked accessors every handler goes through.
//
// Font programs are code from font files. Every stack slot, point, zone, CVT entry, storage slot,
// function and instruction definition a program names is checked here, a run has an instruction
// budget and a call-depth cap, and a fault ends the run through the interpreter's error exit
// (`tt::fail`), which the run entry returns as TT_ERROR. The exit is a longjmp over the run loops,
// the handlers and the stored-function calls: none of them may own an object with a destructor.
#pragma once

#include <csetjmp>

#include "game/fonts/scaler_types.h"
#include "threads.h"

constexpr u32 TT_ERROR = 0x1101;
constexpr u32 TT_INSTRUCTION_BUDGET = 1000000;  // instructions (and skipped bytes / 16) per run
constexpr u32 TT_MAX_CALL_DEPTH = 64;

// The graphics-state variables instructions set (52 bytes; default and current blocks).
struct TtParams {
    s32 cvtCutIn;
    s32 singleWidthCutIn;
    s32 scaledSingleWidth;
    u32 scanControl;
    u32 instructControl;
    s32 minimumDistance;
    u32 roundFunction;
    s32 periodMask;
    s32 period45;
    s16 period, phase, threshold;
    s16 deltaBase, deltaShift, angleWeight;
    s16 singleWidth;
    u8 autoFlip;
    u8 pad;
};
static_assert(sizeof(TtParams) == 52 && offsetof(TtParams, period) == 36 &&
              offsetof(TtParams, autoFlip) == 50);

struct TtVector {
    s16 x, y;
};

// One function or instruction definition.
struct TtDefinition {
    u32 start;
    u16 length;
    u8 program;
    u8 opcode;  // instruction definitions only
};
static_assert(sizeof(TtDefinition) == 8);

struct TtContext {
    u32 ip;
    u32 opcode;
    u32 zp0, zp1, zp2;
    TtVector proj, free, dual;
    u32 stackTop;
    u32 zones;
    u32 global;
    u32 trace;
    u32 rp0, rp1, rp2;
    s16 roundCode;
    s16 loop;
    s16 fp;
    u16 pad;
    u32 move, project, dualProject, run, readCvt, singleWidth;
    u8 errorExit[256];  // GuestJmpBuf
    // -- the run's own bounds (not part of the guest record) --
    u32 stackBase, stackEnd;  // [base, end) of the stack
    u32 pointLimit[2];        // points of the twilight and the glyph zone
    u32 rangeStart;           // first byte of the running range
    u32 budget;               // instructions left
    u32 depth;                // nested CALL / LOOPCALL / instruction-definition runs
};
static_assert(offsetof(TtContext, stackTop) == 32 && offsetof(TtContext, roundCode) == 60);
static_assert(offsetof(TtContext, fp) == 64 && offsetof(TtContext, move) == 68);
static_assert(offsetof(TtContext, errorExit) == 92 && sizeof(GuestJmpBuf) <= 256);

namespace tt {

inline TtContext& ctx(u32 c) { return ref<TtContext>(c); }
inline HintingState& hint(const TtContext& c) {
    return ref<HintingState>(c.global - offsetof(HintingState, stack));
}
inline TtParams& params(const TtContext& c) {
    return *reinterpret_cast<TtParams*>(hint(c).currentGraphicsState);
}
inline const MaxProfile& maxp(const TtContext& c) { return ref<MaxProfile>(hint(c).maximumProfile); }

// Ends the run through the interpreter's error exit (armed by the run entry).
[[noreturn]] void fail(u32 c);

// Signed division with the ARM run-time routine's results: 0 for a zero divisor, INT_MIN / -1 is
// INT_MIN; truncates toward zero.
inline s32 div(s32 a, s32 b) {
    if (b == 0) return 0;
    if (b == -1) return s32(0u - u32(a));
    return a / b;
}

// ---- the stack ----
inline s32 pop(u32 c) {
    TtContext& x = ctx(c);
    if (x.stackTop <= x.stackBase) fail(c);
    x.stackTop -= 4;
    return ref<s32>(x.stackTop);
}
inline void push(u32 c, s32 v) {
    TtContext& x = ctx(c);
    if (x.stackTop >= x.stackEnd) fail(c);
    ref<s32>(x.stackTop) = v;
    x.stackTop += 4;
}
inline u32 depth(u32 c) { return (ctx(c).stackTop - ctx(c).stackBase) / 4; }

// ---- zones and points ----
inline u32 zone_index(u32 c, u32 zone) {
    const u32 d = zone - ctx(c).zones;
    if (d != 0 && d != sizeof(GlyphZone)) fail(c);
    return d / sizeof(GlyphZone);
}
inline GlyphZone& zone(u32 z) { return ref<GlyphZone>(z); }
inline u32 check_point(u32 c, u32 z, s32 p) {
    if (u32(p) >= ctx(c).pointLimit[zone_index(c, z)]) fail(c);
    return u32(p);
}
inline bool twilight(u32 c, u32 z) { return z == ctx(c).zones; }
inline s32& cur_x(u32 z, u32 p) { return ref<s32>(zone(z).currentX + 4 * p); }
inline s32& cur_y(u32 z, u32 p) { return ref<s32>(zone(z).currentY + 4 * p); }
inline s32& org_x(u32 z, u32 p) { return ref<s32>(zone(z).initialX + 4 * p); }
inline s32& org_y(u32 z, u32 p) { return ref<s32>(zone(z).initialY + 4 * p); }
inline s16 uns_x(u32 z, u32 p) { return ref<s16>(zone(z).unscaledX + 2 * p); }
inline s16 uns_y(u32 z, u32 p) { return ref<s16>(zone(z).unscaledY + 2 * p); }
inline u8& touch(u32 z, u32 p) { return ref<u8>(zone(z).touched + p); }
inline u8& on_curve(u32 z, u32 p) { return ref<u8>(zone(z).onCurve + p); }

// ---- CVT and storage ----
inline s32& cvt(u32 c, s32 i) {
    const HintingState& h = hint(ctx(c));
    if (i < 0 || i >= h.scaledControlValueCount || !h.scaledControlValues) fail(c);
    return ref<s32>(h.scaledControlValues + 4 * u32(i));
}
inline s32& storage(u32 c, s32 i) {
    const TtContext& x = ctx(c);
    if (i < 0 || i >= maxp(x).maxStorage) fail(c);
    return ref<s32>(hint(x).storage + 4 * u32(i));
}

// ---- the stored functions ----
inline void move(u32 c, u32 z, u32 p, s32 d) { call_ind(ctx(c).move, c, z, p, u32(d)); }
inline s32 project(u32 c, s32 dx, s32 dy) { return s32(lo32(call_ind(ctx(c).project, c, u32(dx), u32(dy)))); }
inline s32 dual_project(u32 c, s32 dx, s32 dy) {
    return s32(lo32(call_ind(ctx(c).dualProject, c, u32(dx), u32(dy))));
}
inline s32 round(u32 c, s32 d) {
    const u32 f = params(ctx(c)).roundFunction;
    return s32(lo32(call_ind(f ? f : img(0x003f7e44), c, u32(d), 0)));
}
inline s32 read_cvt(u32 c, s32 i) { return s32(lo32(call_ind(ctx(c).readCvt, c, u32(i)))); }
inline s32 single_width(u32 c) { return s32(lo32(call_ind(ctx(c).singleWidth, c))); }
inline s32 scale(u32 c, s32 units) {
    return s32(lo32(call_ind(hint(ctx(c)).scaleFunction, ctx(c).global, u32(units))));
}
// Runs [first, end) through the context's run function, one level deeper.
void run_range(u32 c, u32 first, u32 end);
// The projection ratio for non-square pixels (16.16).
s32 projection_ratio(u32 c);
// F.P for the current vectors, with the near-perpendicular replacement.
void update_fp(u32 c);
// Skips a push instruction's data during a scan; false when the data runs past `end`.
bool skip_push(u32 c, u8 op, u32& at, u32 end);

}  // namespace tt
