// The TrueType bytecode interpreter's run entry, fetch-and-dispatch loops, handler table, error
// exit, and the control-flow and definition instructions (IF/ELSE/EIF, jumps, FDEF/IDEF/ENDF,
// CALL/LOOPCALL and undefined opcodes through instruction definitions).
//
// The error exit. f_003fc170 arms the jump buffer inside its own context (a local of its frame):
//     if (const int code = setjmp(guest_jmp_arm(c + offsetof(TtContext, errorExit)))) return code;
// and tt::fail longjmps there with TT_ERROR. Between the two lie only the run loops, the handlers
// and the functions they reach through call_ind: plain code over guest memory that owns nothing
// with a destructor. Nothing allocated during a run needs releasing; the points keep the positions
// they had reached.
#include <cmath>
#include <cstring>

#include "game/fontformats/tt_context.h"

namespace {

u32 g_handlers[256];
// The host functions behind g_handlers, found once when the table is built (the run loop calls
// them without the indirect call's look-up); empty where the look-up finds none.
fn_t g_handler_fns[256];

// The angle records AA chooses from: 20 normals of first-octant directions (x, y as 2.14 in
// 32-bit slots) followed by their costs, cheapest first.
struct AngleTables {
    s32 direction[40];
    s16 cost[20];
};
AngleTables g_angles;

void build_tables() {
    struct Range {
        u8 first, last;
        u32 address;
    };
    static const Range ranges[] = {
        {0x00, 0x00, 0x003f8170}, {0x01, 0x01, 0x003f81b4}, {0x02, 0x03, 0x003f81f8},
        {0x04, 0x05, 0x003f829c}, {0x06, 0x07, 0x003fb6dc}, {0x08, 0x09, 0x003fb5ec},
        {0x0A, 0x0A, 0x003fb544}, {0x0B, 0x0B, 0x003fb4b0}, {0x0C, 0x0C, 0x003f8308},
        {0x0D, 0x0D, 0x003f832c}, {0x0E, 0x0E, 0x003f8350}, {0x0F, 0x0F, 0x003faa68},
        {0x10, 0x12, 0x003f8400}, {0x13, 0x16, 0x003f8468}, {0x17, 0x17, 0x003f8400},
        {0x18, 0x19, 0x003f84d0}, {0x1A, 0x1A, 0x003f8374}, {0x1B, 0x1B, 0x003fb350},
        {0x1C, 0x1C, 0x003f92bc}, {0x1D, 0x1D, 0x003f8390}, {0x1E, 0x1E, 0x003f83ac},
        {0x1F, 0x1F, 0x003f83c8}, {0x20, 0x20, 0x003f8794}, {0x21, 0x21, 0x003f91ec},
        {0x22, 0x22, 0x003f87a8}, {0x23, 0x23, 0x003f87b8}, {0x24, 0x24, 0x003f87e4},
        {0x25, 0x25, 0x003f8808}, {0x26, 0x26, 0x003f8830}, {0x27, 0x27, 0x003f89c0},
        {0x29, 0x29, 0x003f945c}, {0x2A, 0x2A, 0x003f93cc}, {0x2B, 0x2B, 0x003f9384},
        {0x2C, 0x2C, 0x003fb10c}, {0x2D, 0x2D, 0x003fb3dc}, {0x2E, 0x2F, 0x003f88a4},
        {0x30, 0x31, 0x003fa61c}, {0x32, 0x33, 0x003fb3f0}, {0x34, 0x35, 0x003fa444},
        {0x36, 0x37, 0x003fa23c}, {0x38, 0x38, 0x003f9a9c}, {0x39, 0x39, 0x003f9f98},
        {0x3A, 0x3B, 0x003f998c}, {0x3C, 0x3C, 0x003f8920}, {0x3D, 0x3D, 0x003f84d0},
        {0x3E, 0x3F, 0x003f988c}, {0x40, 0x40, 0x003fba20}, {0x41, 0x41, 0x003f8e58},
        {0x42, 0x42, 0x003f8ecc}, {0x43, 0x43, 0x003f8f00}, {0x44, 0x44, 0x003fc0b0},
        {0x45, 0x45, 0x003f8f64}, {0x46, 0x47, 0x003f8f90}, {0x48, 0x48, 0x003f9004},
        {0x49, 0x4A, 0x003f908c}, {0x4B, 0x4B, 0x003fc3c0}, {0x4C, 0x4C, 0x003f9160},
        {0x4D, 0x4D, 0x003f91cc}, {0x4E, 0x4E, 0x003f91dc}, {0x4F, 0x4F, 0x003f91ec},
        {0x50, 0x55, 0x003fadac}, {0x56, 0x57, 0x003fb000}, {0x58, 0x58, 0x003f91fc},
        {0x59, 0x59, 0x003f92b8}, {0x5A, 0x5B, 0x003fadac}, {0x5C, 0x5C, 0x003fb000},
        {0x5D, 0x5D, 0x003f9f84}, {0x5E, 0x5E, 0x003f94a0}, {0x5F, 0x5F, 0x003f94bc},
        {0x60, 0x63, 0x003fadac}, {0x64, 0x67, 0x003fb000}, {0x68, 0x6B, 0x003f9348},
        {0x6C, 0x6F, 0x003f9380}, {0x70, 0x70, 0x003f8f28}, {0x71, 0x71, 0x003f9f64},
        {0x72, 0x72, 0x003f9f44}, {0x73, 0x73, 0x003f9f28}, {0x74, 0x74, 0x003f9f00},
        {0x75, 0x75, 0x003f9ed8}, {0x76, 0x76, 0x003f8720}, {0x77, 0x77, 0x003f86ec},
        {0x78, 0x78, 0x003f92e0}, {0x79, 0x79, 0x003f9314}, {0x7A, 0x7A, 0x003f84d0},
        {0x7C, 0x7D, 0x003f84d0}, {0x7E, 0x7E, 0x003f8a58}, {0x7F, 0x7F, 0x003fba84},
        {0x80, 0x80, 0x003f8a74}, {0x81, 0x81, 0x003f8ad4}, {0x82, 0x82, 0x003f8c08},
        {0x85, 0x85, 0x003f8d40}, {0x86, 0x87, 0x003fb7e0}, {0x88, 0x88, 0x003f9178},
        {0x89, 0x89, 0x003fb1f4}, {0x8A, 0x8A, 0x003f887c}, {0x8B, 0x8C, 0x003fadac},
        {0x8D, 0x8D, 0x003f8d64}, {0x8E, 0x8E, 0x003f8df0}, {0xB0, 0xB7, 0x003fb93c},
        {0xB8, 0xBF, 0x003fb9a4}, {0xC0, 0xDF, 0x003fbd64}, {0xE0, 0xFF, 0x003f9504},
    };
    for (u32& h : g_handlers) h = img(0x003fc54c);
    for (const Range& r : ranges)
        for (u32 op = r.first; op <= r.last; op++) g_handlers[op] = img(r.address);
    for (u32 op = 0; op < 256; op++) {
        const u32 d = (g_handlers[op] & ~1u) - g_base;
        g_handler_fns[op] = d < g_top ? g_dispatch[d >> 2] : nullptr;
    }

    // Directions at 0 and 45 degrees cost nothing, the ones between them more the further they lie
    // from both.
    static const double degrees[20] = {0,    45,    26.57, 18.43, 33.69, 14.04, 36.87, 11.31, 38.66, 30.96,
                                       9.46, 39.81, 21.80, 8.13,  40.60, 15.95, 23.96, 7.13,  41.19, 29.74};
    for (int k = 0; k < 20; k++) {
        const double a = degrees[k] * 3.14159265358979323846 / 180;
        g_angles.direction[2 * k] = s32(std::lround(-std::sin(a) * 16384));
        g_angles.direction[2 * k + 1] = s32(std::lround(std::cos(a) * 16384));
        g_angles.cost[k] = s16(k < 2 ? 0 : k < 5 ? 32 : 64);
    }
}

void install_tables(u32 global) {
    static u32 built_for = 0;
    if (built_for != img(0)) {
        build_tables();
        built_for = img(0);
    }
    HintingState& h = ref<HintingState>(global - offsetof(HintingState, stack));
    h.interpreterTable = gaddr(g_handlers);
    h.interpreterWords[0] = gaddr(g_angles.direction);
    h.interpreterWords[1] = gaddr(g_angles.direction) + 160;
}

// Points a zone holds: the twilight points, or the glyph's points and its four phantom points
// (none while the font-level programs run).
u32 glyph_points(const GlyphZone& z) {
    if (z.contourCount <= 0 || !z.contourEnds) return z.currentX ? 4 : 0;
    s32 last = -1;
    for (s32 k = 0; k < z.contourCount; k++) last = std::max<s32>(last, ref<s16>(z.contourEnds + 2 * u32(k)));
    return u32(last + 1) + 4;
}

void step_budget(u32 c, u32 n) {
    TtContext& x = tt::ctx(c);
    if (x.budget < n) tt::fail(c);
    x.budget -= n;
}

// Scans from `at` for the byte after the ENDF closing a definition; the body is [at, ENDF).
u32 scan_definition(u32 c, u32 at, u32 end) {
    while (at < end) {
        const u8 op = ref<u8>(at);
        if (op == 0x2D) return at;
        if (op == 0x2C || op == 0x89) tt::fail(c);  // definitions do not nest
        if (!tt::skip_push(c, op, at, end)) tt::fail(c);
    }
    tt::fail(c);
}

// Skips from `at` (just after IF or ELSE) to after the matching EIF, or after a matching ELSE when
// `stop_at_else`.
u32 scan_conditional(u32 c, u32 at, u32 end, bool stop_at_else) {
    u32 nesting = 0;
    while (at < end) {
        const u8 op = ref<u8>(at);
        if (op == 0x58) {
            nesting++;
        } else if (op == 0x59) {
            if (nesting == 0) return at + 1;
            nesting--;
        } else if (op == 0x1B && nesting == 0 && stop_at_else) {
            return at + 1;
        }
        if (!tt::skip_push(c, op, at, end)) tt::fail(c);
    }
    tt::fail(c);
}

void jump(u32 c, s32 offset) {
    TtContext& x = tt::ctx(c);
    const u32 target = x.ip + u32(offset) - 1;
    // Backward jumps stay inside the running range; forward ones past its end end it.
    if (offset < 0 && (target < x.rangeStart || target > x.ip)) tt::fail(c);
    if (offset >= 0 && target < x.ip - 1) tt::fail(c);
    x.ip = target;
}

u32 program_base(u32 c, u32 index) {
    const HintingState& h = tt::hint(tt::ctx(c));
    return index == 1 ? h.fontProgram : h.controlValueProgram;
}

// Runs a function definition's body, checked against its program.
void call_function(u32 c, s32 number) {
    const TtContext& x = tt::ctx(c);
    if (number < 0 || number >= tt::maxp(x).maxFunctionDefs) tt::fail(c);
    const TtDefinition d = ref<TtDefinition>(tt::hint(x).functionDefs + 8 * u32(number));
    const HintingState& h = tt::hint(x);
    const u32 base = program_base(c, d.program);
    const s32 size = d.program == 1 ? h.fontProgramLength : h.controlValueProgramLength;
    if (d.program > 1 || !base || u64(d.start) + d.length > u64(u32(size))) tt::fail(c);
    tt::run_range(c, base + d.start, base + d.start + d.length);
}

}  // namespace

namespace tt {

void fail(u32 c) { std::longjmp(ref<GuestJmpBuf>(c + offsetof(TtContext, errorExit)).host, int(TT_ERROR)); }

void run_range(u32 c, u32 first, u32 end) {
    TtContext& x = ctx(c);
    if (x.depth >= TT_MAX_CALL_DEPTH) fail(c);
    x.depth++;
    call_ind(x.run, c, first, end);
    x.depth--;
}

bool skip_push(u32 c, u8 op, u32& at, u32 end) {
    u32 n = 1;
    if (op == 0x40 || op == 0x41) {
        if (at + 1 >= end) return false;
        n = 2 + u32(ref<u8>(at + 1)) * (op == 0x40 ? 1 : 2);
    } else if (op >= 0xB0 && op <= 0xB7) {
        n = 1 + (op - 0xAF);
    } else if (op >= 0xB8 && op <= 0xBF) {
        n = 1 + 2 * (op - 0xB7);
    }
    if (n > end - at) return false;
    at += n;
    step_budget(c, 1);
    return true;
}

}  // namespace tt

// Install tables: global state.
GUEST_FN(f_003f94d8) {
    install_tables(r0);
    return ret(0);
}

// Run instructions: zones, first byte, end, global state; trace callback on the stack.
GUEST_FN(f_003fc170) {
    const u32 zones = r0, first = r1, end = r2, global = r3;
    TtContext x;
    std::memset(&x, 0, sizeof x);
    const u32 c = gaddr(&x);
    HintingState& h = ref<HintingState>(global - offsetof(HintingState, stack));
    const bool setup = h.fontLevelRun != 0;
    x.zones = zones;
    x.zp0 = x.zp1 = x.zp2 = setup ? zones : zones + sizeof(GlyphZone);
    x.proj = x.free = x.dual = TtVector{0x4000, 0};
    x.fp = 0x4000;
    x.global = global;
    x.trace = ref<u32>(sp);
    x.stackBase = x.stackTop = h.stack;
    x.move = img(0x003f7f28);
    x.project = x.dualProject = img(0x003f7f70);
    x.readCvt = img(0x003f7f80);
    x.singleWidth = img(0x003f7f90);

    if (h.fontProgramRun != 1) {
        if (u16(h.ppem) <= 1) return ret(0);
        if (!h.squarePixels && (fixed::mul16(h.ppemFixed, h.stretchX) <= 0x10000 ||
                                fixed::mul16(h.ppemFixed, h.stretchY) <= 0x10000))
            return ret(0);
    }
    TtParams& p = tt::params(x);
    if (!setup && p.singleWidth != 0) p.scaledSingleWidth = tt::scale(c, p.singleWidth);

    const MaxProfile& m = tt::maxp(x);
    x.stackEnd = h.stack + 4u * m.maxStackElements;
    x.pointLimit[0] = u32(u16(h.twilightPointCount));
    x.pointLimit[1] = setup ? 0 : glyph_points(ref<GlyphZone>(zones + sizeof(GlyphZone)));
    x.budget = TT_INSTRUCTION_BUDGET;
    if (!h.stack) x.stackEnd = x.stackBase;

    // The interpreter's error exit: see the top of this file. Nothing below owns a destructor.
    if (const int code = setjmp(guest_jmp_arm(c + offsetof(TtContext, errorExit)))) {
        ref<GuestJmpBuf>(c + offsetof(TtContext, errorExit)).mark = 0;
        return ret(u32(code));
    }
    h.controlValueRun = 0;  // instruction definitions last for this run only
    install_tables(global);
    x.run = x.trace ? img(0x003f7f9c) : img(0x003f8120);
    call_ind(x.run, c, first, end);
    ref<GuestJmpBuf>(c + offsetof(TtContext, errorExit)).mark = 0;
    return ret(0);
}

// Run loop: context, first byte, end.
GUEST_FN(f_003f8120) {
    TtContext& x = tt::ctx(r0);
    const u32 saved = x.ip, saved_start = x.rangeStart;
    const u32* table = ptr<u32>(tt::hint(x).interpreterTable);
    const fn_t* direct = table == g_handlers ? g_handler_fns : nullptr;
    x.ip = r1;
    x.rangeStart = r1;
    while (x.ip < r2) {
        step_budget(r0, 1);
        const u8 op = ref<u8>(x.ip);
        x.opcode = op;
        x.ip++;
        if (direct && direct[op])
            direct[op](r0, x.ip, r2, 0, 0);
        else
            call_ind(table[op], r0, x.ip, r2);
    }
    x.ip = saved;
    x.rangeStart = saved_start;
    return ret(0);
}

// Tracing run loop: as f_003f8120 with the trace callback before every instruction.
GUEST_FN(f_003f7f9c) {
    TtContext& x = tt::ctx(r0);
    if (!x.trace) return ret(0);
    static const u32 rounders[8] = {0x003f7e44, 0x003f7e7c, 0x003f7da4, 0x003f7ddc,
                                    0x003f7e0c, 0x003f7ec0, 0x003f7ec8, 0x003facf8};
    const u32 saved = x.ip, saved_start = x.rangeStart;
    const u32* table = ptr<u32>(tt::hint(x).interpreterTable);
    x.ip = r1;
    x.rangeStart = r1;
    while (x.ip < r2) {
        x.roundCode = -1;
        for (s16 k = 0; k < 8; k++)
            if (tt::params(x).roundFunction == img(rounders[k])) x.roundCode = k;
        call_ind(x.trace, r0);
        if (!x.trace) break;
        step_budget(r0, 1);
        const u8 op = ref<u8>(x.ip);
        x.opcode = op;
        x.ip++;
        call_ind(table[op], r0, x.ip, r2);
    }
    x.ip = saved;
    x.rangeStart = saved_start;
    return ret(0);
}

// Error handler: ends the run.
GUEST_FN(f_003fb3dc) { tt::fail(r0); }

// Undefined opcode: the matching instruction definition, else the error exit.
GUEST_FN(f_003fc54c) {
    const TtContext& x = tt::ctx(r0);
    const HintingState& h = tt::hint(x);
    const u32 count = h.controlValueRun;
    if (count >= 1 && count <= 32767 && count <= tt::maxp(x).maxInstructionDefs) {
        for (u32 k = 0; k < count; k++) {
            const TtDefinition d = ref<TtDefinition>(h.instructionDefs + 8 * k);
            if (d.opcode != x.opcode) continue;
            const u32 base = program_base(r0, d.program);
            const s32 size = d.program == 1 ? h.fontProgramLength : h.controlValueProgramLength;
            if (d.program > 1 || !base || u64(d.start) + d.length > u64(u32(size))) tt::fail(r0);
            tt::run_range(r0, base + d.start, base + d.start + d.length);
            return ret(0);
        }
    }
    tt::fail(r0);
}

// FDEF: function number popped; the body is recorded and skipped.
GUEST_FN(f_003fb10c) {
    TtContext& x = tt::ctx(r0);
    const HintingState& h = tt::hint(x);
    // A definition made by a glyph program would outlive the glyph's instruction bytes.
    if (!h.fontLevelRun) tt::fail(r0);
    const s32 n = tt::pop(r0);
    if (n < 0 || n >= tt::maxp(x).maxFunctionDefs) tt::fail(r0);
    const u32 start = x.ip;
    const u32 endf = scan_definition(r0, start, r2);
    if (endf - start > 0xFFFF) tt::fail(r0);
    TtDefinition& d = ref<TtDefinition>(h.functionDefs + 8 * u32(n));
    d.program = h.fontProgramRun;
    d.opcode = 0;
    d.start = start - program_base(r0, h.fontProgramRun);
    d.length = u16(endf - start);
    x.ip = endf + 1;
    return ret(0);
}

// IDEF: opcode popped; the body is recorded for this run and skipped.
GUEST_FN(f_003fb1f4) {
    TtContext& x = tt::ctx(r0);
    HintingState& h = tt::hint(x);
    if (!h.fontLevelRun) tt::fail(r0);
    const s32 op = tt::pop(r0);
    const u32 start = x.ip;
    const u32 endf = scan_definition(r0, start, r2);
    if (endf - start > 0xFFFF) tt::fail(r0);
    u32 k = 0;
    while (k < h.controlValueRun && ref<TtDefinition>(h.instructionDefs + 8 * k).opcode != u8(op)) k++;
    if (k == h.controlValueRun) {
        if (k >= tt::maxp(x).maxInstructionDefs) tt::fail(r0);
        h.controlValueRun = u16(k + 1);
    }
    TtDefinition& d = ref<TtDefinition>(h.instructionDefs + 8 * k);
    d.program = h.fontProgramRun;
    d.opcode = u8(op);
    d.start = start - program_base(r0, h.fontProgramRun);
    d.length = u16(endf - start);
    x.ip = endf + 1;
    return ret(0);
}

// CALL: function number popped.
GUEST_FN(f_003f9384) {
    call_function(r0, tt::pop(r0));
    return ret(0);
}

// LOOPCALL: function number, then count popped; the count's low 16 bits, nothing above 0x8000.
GUEST_FN(f_003f93cc) {
    const s32 n = tt::pop(r0);
    const u32 count = u32(tt::pop(r0)) & 0xFFFF;
    if (count == 0 || count > 0x8000) return ret(0);
    for (u32 k = 0; k < count; k++) call_function(r0, n);
    return ret(0);
}

// IF: on false, continues after the matching ELSE or EIF.
GUEST_FN(f_003f91fc) {
    if (tt::pop(r0) == 0) tt::ctx(r0).ip = scan_conditional(r0, tt::ctx(r0).ip, r2, true);
    return ret(0);
}

// ELSE (reached after a true IF): continues after the matching EIF.
GUEST_FN(f_003fb350) {
    tt::ctx(r0).ip = scan_conditional(r0, tt::ctx(r0).ip, r2, false);
    return ret(0);
}

// EIF.
GUEST_FN(f_003f92b8) { return ret(0); }

// JMPR: offset popped, relative to the JMPR byte.
GUEST_FN(f_003f92bc) {
    jump(r0, tt::pop(r0));
    return ret(0);
}

// JROT: condition, then offset popped.
GUEST_FN(f_003f92e0) {
    const s32 condition = tt::pop(r0), offset = tt::pop(r0);
    if (condition != 0) jump(r0, offset);
    return ret(0);
}

// JROF.
GUEST_FN(f_003f9314) {
    const s32 condition = tt::pop(r0), offset = tt::pop(r0);
    if (condition == 0) jump(r0, offset);
    return ret(0);
}
