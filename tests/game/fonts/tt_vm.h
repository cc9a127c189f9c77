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
    static constexpr u32 STACK = 64, STORE = 64, CVTS = 16, TWILIGHT = 4, DEFS = 16;
    HintingState h;
    MaxProfile m;
    s32 stack[STACK], storage[STORE], cvt[CVTS];
    TtDefinition fdefs[DEFS], idefs[DEFS];
    // Twilight arrays.
    s32 tw[4][TWILIGHT];
    s16 twu[2][TWILIGHT];
    u8 twf[2][TWILIGHT];
    s16 tws = 0, twe = TWILIGHT - 1;
    // Glyph arrays: n points and 4 phantom points.
    std::vector<s32> gx, gy, ox, oy;
    std::vector<s16> ux, uy, starts, ends;
    std::vector<u8> on, touched;
    u32 trace = 0;

    TtVm() {
        ensure_environment();
        std::memset(&h, 0, sizeof h);
        std::memset(&m, 0, sizeof m);
        std::memset(stack, 0, sizeof stack);
        std::memset(storage, 0, sizeof storage);
        std::memset(cvt, 0, sizeof cvt);
        std::memset(fdefs, 0, sizeof fdefs);
        std::memset(idefs, 0, sizeof idefs);
        std::memset(tw, 0, sizeof tw);
        std::memset(twu, 0, sizeof twu);
        std::memset(twf, 0, sizeof twf);
        m.maxStackElements = STACK;
        m.maxStorage = STORE;
        m.maxFunctionDefs = DEFS;
        m.maxInstructionDefs = DEFS;
        m.maxTwilightPoints = TWILIGHT;
        h.maximumProfile = gaddr(&m);
        h.stack = gaddr(stack);
        h.storage = gaddr(storage);
        h.scaledControlValues = gaddr(cvt);
        h.scaledControlValueCount = CVTS;
        h.functionDefs = gaddr(fdefs);
        h.instructionDefs = gaddr(idefs);
        h.twilightPointCount = TWILIGHT;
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
        t.currentX = gaddr(tw[0]);
        t.currentY = gaddr(tw[1]);
        t.initialX = gaddr(tw[2]);
        t.initialY = gaddr(tw[3]);
        t.unscaledX = gaddr(twu[0]);
        t.unscaledY = gaddr(twu[1]);
        t.onCurve = gaddr(twf[0]);
        t.touched = gaddr(twf[1]);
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
