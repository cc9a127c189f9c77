// A TrueType hinting state built by hand over host arrays, for running small programs through the
// interpreter: a stack, storage and CVT, a twilight zone and a glyph zone of one or more contours,
// and the default graphics state. Results come back through storage: `collect` appends code that
// writes the stack depth and the top entries there.
#pragma once

#include <cstring>
#include <vector>

#include "font_test_util.h"
#include "game/fontformats/tt_context.h"

namespace ftest {

struct TtVm {
    const u32 STACK, STORE, CVTS, TWILIGHT, DEFS;
    HintingState h;
    MaxProfile m;
    // Separate blocks, so that the address sanitizer sees a write past any of them.
    std::vector<s32> stack, storage, cvt;
    std::vector<TtDefinition> fdefs, idefs;
    // Twilight arrays.
    std::vector<std::vector<s32>> tw;
    std::vector<std::vector<s16>> twu;
    std::vector<std::vector<u8>> twf;
    s16 tws = 0, twe = s16(TWILIGHT - 1);
    // Glyph arrays: n points and 4 phantom points.
    std::vector<s32> gx, gy, ox, oy;
    std::vector<s16> ux, uy, starts, ends;
    std::vector<u8> on, touched;
    u32 trace = 0;

    explicit TtVm(u32 stack_size = 64, u32 storage_size = 64, u32 cvt_size = 16, u32 twilight_size = 4,
                  u32 definitions = 16)
        : STACK(stack_size), STORE(storage_size), CVTS(cvt_size), TWILIGHT(twilight_size), DEFS(definitions) {
        ensure_environment();
        stack.assign(STACK, 0);
        storage.assign(STORE, 0);
        cvt.assign(CVTS, 0);
        fdefs.assign(DEFS, TtDefinition{});
        idefs.assign(DEFS, TtDefinition{});
        tw.assign(4, std::vector<s32>(TWILIGHT));
        twu.assign(2, std::vector<s16>(TWILIGHT));
        twf.assign(2, std::vector<u8>(TWILIGHT));
        std::memset(&h, 0, sizeof h);
        std::memset(&m, 0, sizeof m);
        m.maxStackElements = u16(STACK);
        m.maxStorage = u16(STORE);
        m.maxFunctionDefs = u16(DEFS);
        m.maxInstructionDefs = u16(DEFS);
        m.maxTwilightPoints = u16(TWILIGHT);
        h.maximumProfile = gaddr(&m);
        h.stack = gaddr(stack.data());
        h.storage = gaddr(storage.data());
        h.scaledControlValues = gaddr(cvt.data());
        h.scaledControlValueCount = s32(CVTS);
        h.functionDefs = gaddr(fdefs.data());
        h.instructionDefs = gaddr(idefs.data());
        h.twilightPointCount = s16(TWILIGHT);
        set_ppem(16);
        h.factor = 0x10000;  // one font unit is 1/64 pixel
        h.scaleFunction = img(0x003ebb80);
        f_003f94d8(global(), 0, 0, 0, sp());
        TtParams& d = defaults();
        d.cvtCutIn = 68;
        d.scanControl = 0x000307C0;
        d.minimumDistance = 64;
        d.roundFunction = img(0x003f7e44);
        d.deltaBase = 9;
        d.deltaShift = 3;
        d.angleWeight = 128;
        d.autoFlip = 1;
        GlyphZone& t = h.zones[0];
        t.currentX = gaddr(tw[0].data());
        t.currentY = gaddr(tw[1].data());
        t.initialX = gaddr(tw[2].data());
        t.initialY = gaddr(tw[3].data());
        t.unscaledX = gaddr(twu[0].data());
        t.unscaledY = gaddr(twu[1].data());
        t.onCurve = gaddr(twf[0].data());
        t.touched = gaddr(twf[1].data());
        t.contourCount = 1;
        t.contourStarts = gaddr(&tws);
        t.contourEnds = gaddr(&twe);
        glyph({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {3});
    }
    TtVm(const TtVm&) = delete;

    u32 global() { return gaddr(&h) + offsetof(HintingState, stack); }
    TtParams& defaults() { return *reinterpret_cast<TtParams*>(h.defaultGraphicsState); }
    TtParams& current() { return *reinterpret_cast<TtParams*>(h.currentGraphicsState); }
    void set_ppem(s32 ppem) {
        h.ppem = h.ppemCopy = s16(ppem);
        h.ppemFixed = ppem << 16;
        h.squarePixels = 1;
        h.stretchX = h.stretchY = 0x10000;
    }

    // A glyph of the given points (font units = 26.6 here, all on-curve, untouched) and contour ends.
    void glyph(const std::vector<std::pair<s32, s32>>& pts, const std::vector<s16>& contour_ends) {
        const size_t n = pts.size() + 4;
        gx.assign(n, 0);
        gy.assign(n, 0);
        ux.assign(n, 0);
        uy.assign(n, 0);
        on.assign(n, 1);
        touched.assign(n, 0);
        for (size_t k = 0; k < pts.size(); k++) {
            gx[k] = pts[k].first;
            gy[k] = pts[k].second;
            ux[k] = s16(gx[k]);
            uy[k] = s16(gy[k]);
        }
        ox = gx;
        oy = gy;
        ends = contour_ends;
        starts.clear();
        s16 s = 0;
        for (s16 e : ends) {
            starts.push_back(s);
            s = s16(e + 1);
        }
        GlyphZone& z = h.zones[1];
        z.currentX = gaddr(gx.data());
        z.currentY = gaddr(gy.data());
        z.initialX = gaddr(ox.data());
        z.initialY = gaddr(oy.data());
        z.unscaledX = gaddr(ux.data());
        z.unscaledY = gaddr(uy.data());
        z.onCurve = gaddr(on.data());
        z.touched = gaddr(touched.data());
        z.contourCount = s16(ends.size());
        z.contourStarts = gaddr(starts.data());
        z.contourEnds = gaddr(ends.data());
    }

    // Runs a program: a glyph program, or a font-level one (the font program when `fpgm`).
    u32 run(const Bytes& code, bool font_level = false, bool fpgm = false) {
        std::memcpy(h.currentGraphicsState, h.defaultGraphicsState, sizeof h.currentGraphicsState);
        h.fontLevelRun = font_level ? 1 : 0;
        h.fontProgramRun = fpgm ? 1 : 0;
        StackArgs a(sp(), {trace});
        return lo32(f_003fc170(gaddr(h.zones), gaddr(code.data()), gaddr(code.data()) + u32(code.size()),
                               global(), a.sp));
    }
    // Makes `code` the font program (function definitions refer to it) and runs it.
    Bytes fpgm_code;
    u32 run_fpgm(const Bytes& code) {
        fpgm_code = code;
        h.fontProgram = gaddr(fpgm_code.data());
        h.fontProgramLength = s32(fpgm_code.size());
        return run(fpgm_code, true, true);
    }
    // Makes `code` the control value program and runs it.
    Bytes prep_code;
    u32 run_prep(const Bytes& code) {
        prep_code = code;
        h.controlValueProgram = gaddr(prep_code.data());
        h.controlValueProgramLength = s32(prep_code.size());
        return run(prep_code, true, false);
    }
};

// Appends code that stores the depth at storage[40] and the top `n` entries at storage[41...]
// (top first).
inline Bytes collect(Bytes code, int n) {
    for (u8 b : {0x24, 0xB0, 40, 0x23, 0x42}) code.push_back(b);
    for (int k = 0; k < n; k++)
        for (u8 b : {u8(0xB0), u8(41 + k), u8(0x23), u8(0x42)}) code.push_back(b);
    return code;
}

// PUSHW of one value.
inline Bytes pushw(s32 v) { return {0xB8, u8(u16(v) >> 8), u8(v)}; }
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace ftest
