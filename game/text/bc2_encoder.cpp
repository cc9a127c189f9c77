// The colour block encoder of BC2 atlas pages: the distinct colours of a 4x4 block, a one-colour
// fit from precomputed tables, and a least-squares cluster fit over the colours ordered along the
// principal axis of their weighted covariance; end points rounded to 5:6:5 and written with the
// greater one first.
#include "game/text/bc2_encoder.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "arm_vfp.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "protos.h"

using namespace bc2;

GUEST_TABLE(vt_SolidColourFit, f_00398fe0);
GUEST_TABLE(vt_OrderedPartitionFit, f_0039565c);

namespace {

// ---- the one-colour tables ----

u8 g_tables[2 * SOLID_TABLE_BYTES];

s32 expand(s32 code, s32 bits) { return bits == 5 ? (code << 3) | (code >> 2) : (code << 2) | (code >> 4); }

// The colour an index gives between two expanded end points, to the nearest integer.
s32 interpolate(s32 index, s32 a, s32 b) {
    switch (index) {
        case 0:
            return a;
        case 1:
            return b;
        case 2:
            return (2 * a + b + 1) / 3;
        default:
            return (a + 2 * b + 1) / 3;
    }
}

// For every target byte and index position, the code pair that comes nearest (ties: the closer
// pair, then the first found).
void build_table(u8* table, s32 bits) {
    const s32 top = (1 << bits) - 1;
    for (s32 v = 0; v < 256; v++)
        for (s32 k = 0; k < 4; k++) {
            s32 best = 1 << 30, best_spread = 1 << 30, bs = 0, be = 0;
            for (s32 s = 0; s <= top; s++)
                for (s32 e = 0; e <= top; e++) {
                    const s32 err = std::abs(interpolate(k, expand(s, bits), expand(e, bits)) - v);
                    const s32 spread = std::abs(s - e);
                    if (err < best || (err == best && spread < best_spread)) {
                        best = err;
                        best_spread = spread;
                        bs = s;
                        be = e;
                    }
                }
            u8* c = table + 12 * v + 3 * k;
            c[0] = u8(bs);
            c[1] = u8(be);
            c[2] = u8(std::min(best, 255));
        }
}

std::once_flag g_tables_once;

// ---- small float helpers (single precision, double-precision maths routines) ----

float dsqrt(float v) { return float(std::sqrt(double(v))); }
float dcbrt(float v) { return float(std::pow(double(v), double(1.0f / 3.0f))); }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A unit value snapped to the code grid of `scale` (31 or 63).
float snap(float v, float scale) {
    v = clamp01(v);
    if (v >= 1.0f) return scale * (1.0f / scale);
    return float(std::floor(double(v * scale + R))) * (1.0f / scale);
}

s32 code_of(float u, float scale, s32 top) {
    const s32 c = arm_f2iz(u * scale + R);
    return c < 0 ? 0 : (c > top ? top : c);
}

// Simple-root eigenvector of the covariance for eigenvalue l.
void simple_root_vector(float* out, const float* c, float l) {
    const float m[6] = {c[0] - l, c[1], c[2], c[3] - l, c[4], c[5] - l};
    const float u[6] = {
        m[3] * m[5] - m[4] * m[4], m[2] * m[4] - m[1] * m[5], m[1] * m[4] - m[2] * m[3],
        m[0] * m[5] - m[2] * m[2], m[1] * m[2] - m[4] * m[0], m[0] * m[3] - m[1] * m[1],
    };
    s32 best = 0;
    float mag = std::fabs(u[0]);
    for (s32 i = 1; i < 6; i++)
        if (std::fabs(u[i]) > mag) {
            mag = std::fabs(u[i]);
            best = i;
        }
    if (best == 0) {
        out[0] = u[0], out[1] = u[1], out[2] = u[2];
    } else if (best == 1 || best == 3) {
        out[0] = u[1], out[1] = u[3], out[2] = u[4];
    } else {
        out[0] = u[2], out[1] = u[4], out[2] = u[5];
    }
}

// Eigenvector of a double root l: a vector orthogonal to the largest row of C - l I.
void double_root_vector(float* out, const float* c, float l) {
    const float m[6] = {c[0] - l, c[1], c[2], c[3] - l, c[4], c[5] - l};
    s32 best = 0;
    float mag = std::fabs(m[0]);
    for (s32 i = 1; i < 6; i++)
        if (std::fabs(m[i]) > mag) {
            mag = std::fabs(m[i]);
            best = i;
        }
    switch (best) {
        case 0:
        case 1:
            out[0] = -m[1], out[1] = m[0], out[2] = 0.0f;
            break;
        case 2:
            out[0] = m[2], out[1] = 0.0f, out[2] = -m[0];
            break;
        case 3:
        case 4:
            out[0] = 0.0f, out[1] = -m[4], out[2] = m[3];
            break;
        default:
            out[0] = 0.0f, out[1] = -m[5], out[2] = m[4];
            break;
    }
}

}  // namespace

u32 bc2::solid_tables() {
    std::call_once(g_tables_once, [] {
        build_table(g_tables, 5);
        build_table(g_tables + SOLID_TABLE_BYTES, 6);
    });
    return gaddr(g_tables);
}

// Distinct colours of a 4x4 block of 32-bit pixels: colours, first byte of the block, source row
// pitch, limit L (bytes at or past 4 L from the block's first byte read as 0).
GUEST_FN(f_0038e144) {
    BlockColours& bc = ref<BlockColours>(r0);
    u8 px[64];
    const u64 limit = 4 * u64(r3);
    for (u32 row = 0; row < 4; row++)
        for (u32 b = 0; b < 16; b++) {
            const u64 off = u64(row) * r2 + b;
            px[16 * row + b] = off < limit ? ref<u8>(r1 + u32(off)) : 0;
        }
    bc.count = 0;
    bc.flag = 0;
    for (s32 i = 0; i < 16; i++) {
        const u8* p = px + 4 * i;
        s32 match = -1;
        for (s32 j = 0; j < i; j++)
            if (std::memcmp(px + 4 * j, p, 3) == 0) {
                match = j;
                break;
            }
        if (match >= 0) {
            const s32 c = bc.remap[match];
            bc.weights[c] += W1;
            bc.remap[i] = c;
        } else {
            const s32 c = bc.count++;
            bc.points[c][0] = float(p[2]) / S8;
            bc.points[c][1] = float(p[1]) / S8;
            bc.points[c][2] = float(p[0]) / S8;
            bc.weights[c] = W1;
            bc.remap[i] = c;
        }
    }
    return ret(r0);
}

// Weighted covariance: six floats out (xx, xy, xz, yy, yz, zz), count, colours, weights.
GUEST_FN(f_00393c58) {
    float* out = ptr<float>(r0);
    const s32 n = s32(r1);
    const float* p = ptr<float>(r2);
    const float* w = ptr<float>(r3);
    for (s32 i = 0; i < 6; i++) out[i] = 0.0f;
    if (n <= 0) return ret(0);
    float total = 0.0f, cx = 0.0f, cy = 0.0f, cz = 0.0f;
    for (s32 i = 0; i < n; i++) {
        total += w[i];
        cx += w[i] * p[3 * i];
        cy += w[i] * p[3 * i + 1];
        cz += w[i] * p[3 * i + 2];
    }
    if (total > 0.0f) {
        const float inv = 1.0f / total;
        cx *= inv, cy *= inv, cz *= inv;
    }
    for (s32 i = 0; i < n; i++) {
        const float a = p[3 * i] - cx, b = p[3 * i + 1] - cy, c = p[3 * i + 2] - cz;
        out[0] += w[i] * (a * a);
        out[1] += w[i] * (a * b);
        out[2] += w[i] * (a * c);
        out[3] += w[i] * (b * b);
        out[4] += w[i] * (b * c);
        out[5] += w[i] * (c * c);
    }
    return ret(0);
}

// Simple-root eigenvector: three floats out, the six covariance floats, the eigenvalue in s0.
GUEST_FN(f_0038e020) {
    simple_root_vector(ptr<float>(r0), ptr<float>(r1), vfp_s(0));
    return ret(r0);
}

// Principal axis of a covariance (not normalised): three floats out, the six covariance floats.
GUEST_FN(f_0038e958) {
    float* out = ptr<float>(r0);
    const float* c = ptr<float>(r1);
    const float xx = c[0], xy = c[1], xz = c[2], yy = c[3], yz = c[4], zz = c[5];
    const float k0 = xx * yy * zz + 2.0f * xy * xz * yz - xx * yz * yz - yy * xz * xz - zz * xy * xy;
    const float k1 = xx * yy + xx * zz + yy * zz - xy * xy - xz * xz - yz * yz;
    const float k2 = xx + yy + zz;
    const float a = k1 - (k2 * k2) / 3.0f;
    const float b = -(2.0f / 27.0f) * k2 * k2 * k2 + (1.0f / 3.0f) * k1 * k2 - k0;
    const float q = (b * b) / 4.0f + (a * a * a) / 27.0f;
    if (q > EHI) {
        out[0] = out[1] = out[2] = U;
        return ret(r0);
    }
    if (q >= ELO) {
        // A double root l1 and a simple root l2; the axis belongs to the larger in magnitude.
        const float r = b >= 0.0f ? dcbrt(b / 2.0f) : -dcbrt(-b / 2.0f);
        const float l1 = k2 / 3.0f + r, l2 = k2 / 3.0f - 2.0f * r;
        if (std::fabs(l2) < std::fabs(l1)) {
            double_root_vector(out, c, l1);
        } else {
            set_vfp_s(0, l2);
            f_0038e020(r0, r1, 0, 0, sp);
        }
        return ret(r0);
    }
    // Three real roots (also a NaN Q): the trigonometric solution.
    const float theta = float(std::atan2(double(dsqrt(-q)), double(-b / 2.0f)));
    const float rho = dsqrt((b * b) / 4.0f - q);
    const float r = dcbrt(rho);
    const float ct = float(std::cos(double(theta / 3.0f))), st = float(std::sin(double(theta / 3.0f)));
    const float root3 = dsqrt(3.0f);
    const float l1 = k2 / 3.0f + 2.0f * r * ct;
    const float l2 = k2 / 3.0f - r * (ct + root3 * st);
    const float l3 = k2 / 3.0f - r * (ct - root3 * st);
    float l = l1;
    if (std::fabs(l2) > std::fabs(l)) l = l2;
    if (std::fabs(l3) > std::fabs(l)) l = l3;
    set_vfp_s(0, l);
    f_0038e020(r0, r1, 0, 0, sp);
    return ret(r0);
}

// Construct the cluster fit: the fit, the BlockColours.
GUEST_FN(f_00393d90) {
    OrderedPartitionFit& f = ref<OrderedPartitionFit>(r0);
    const BlockColours& bc = ref<BlockColours>(r1);
    f.vtable = gaddr(vt_OrderedPartitionFit);
    f.colours = r1;
    f.metric[0] = MX, f.metric[1] = MY, f.metric[2] = MZ;
    f.best = FMAX;
    const s32 n = std::min<s32>(std::max<s32>(bc.count, 0), 16);
    float cov[6], axis[3];
    f_00393c58(gaddr(cov), u32(n), gaddr(bc.points), gaddr(bc.weights), sp);
    f_0038e958(gaddr(axis), gaddr(cov), 0, 0, sp);
    float d[16];
    for (s32 i = 0; i < n; i++)
        d[i] = bc.points[i][0] * axis[0] + bc.points[i][1] * axis[1] + bc.points[i][2] * axis[2];
    // Passes over the colours: each takes every colour at the current threshold in index order and
    // finds the next threshold above it. Colours no pass reaches (NaN projections) follow in index
    // order.
    s32 ordered = 0;
    bool taken[16] = {};
    float threshold = FMAX;
    for (s32 i = 0; i < n; i++)
        if (d[i] < threshold) threshold = d[i];
    while (ordered < n) {
        float next = FMAX;
        bool any = false;
        for (s32 i = 0; i < n; i++) {
            if (d[i] == threshold && !taken[i]) {
                f.order[ordered++] = i;
                taken[i] = true;
                any = true;
            } else if (d[i] > threshold && d[i] < next) {
                next = d[i];
            }
        }
        if (!any && next == FMAX) break;
        threshold = next;
    }
    for (s32 i = 0; i < n && ordered < n; i++)
        if (!taken[i]) f.order[ordered++] = i;
    f.xsum[0] = f.xsum[1] = f.xsum[2] = 0.0f;
    for (s32 k = 0; k < ordered; k++) {
        const s32 i = f.order[k];
        const float w = bc.weights[i];
        for (s32 ch = 0; ch < 3; ch++) {
            f.points[k][ch] = bc.points[i][ch];
            f.weighted[k][ch] = w * bc.points[i][ch];
            f.xsum[ch] += f.weighted[k][ch] * f.weighted[k][ch];
        }
        f.weights[k] = w;
    }
    return ret(r0);
}

// Least-squares end points for the fit's current alpha/beta: the fit, start out, end out; answers
// the error.
GUEST_FN(f_00393fb8) {
    const OrderedPartitionFit& f = ref<OrderedPartitionFit>(r0);
    float* start = ptr<float>(r1);
    float* end = ptr<float>(r2);
    const s32 n = std::min<s32>(ref<BlockColours>(f.colours).count, 16);
    float a2 = 0.0f, b2 = 0.0f, ab = 0.0f, ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
    for (s32 k = 0; k < n; k++) {
        const float al = f.alpha[k], be = f.beta[k];
        a2 += al * al;
        b2 += be * be;
        ab += al * be;
        for (s32 ch = 0; ch < 3; ch++) {
            ax[ch] += al * f.weighted[k][ch];
            bx[ch] += be * f.weighted[k][ch];
        }
    }
    for (s32 ch = 0; ch < 3; ch++) {
        if (b2 == 0.0f) {
            start[ch] = ax[ch] / a2;
            end[ch] = 0.0f;
        } else if (a2 == 0.0f) {
            start[ch] = 0.0f;
            end[ch] = bx[ch] / b2;
        } else {
            const float factor = 1.0f / (a2 * b2 - ab * ab);
            start[ch] = (ax[ch] * b2 - bx[ch] * ab) * factor;
            end[ch] = (bx[ch] * a2 - ax[ch] * ab) * factor;
        }
    }
    const float scales[3] = {S5, S6, S5};
    float error = 0.0f;
    for (s32 ch = 0; ch < 3; ch++) {
        start[ch] = snap(start[ch], scales[ch]);
        end[ch] = snap(end[ch], scales[ch]);
        const float s = start[ch], e = end[ch];
        const float term =
            s * s * a2 + e * e * b2 + f.xsum[ch] + 2.0f * (s * e * ab - s * ax[ch] - e * bx[ch]);
        error += f.metric[ch] * term;
    }
    return retf(error);
}

// Remap: BlockColours, an index per distinct colour, 16 pixel indices out (3 for a pixel that
// takes no part).
GUEST_FN(f_0038e324) {
    const BlockColours& bc = ref<BlockColours>(r0);
    for (u32 i = 0; i < 16; i++) {
        const s32 c = bc.remap[i];
        ref<u8>(r2 + i) = (c < 0 || c > 15) ? 3 : ref<u8>(r1 + u32(c));
    }
    return ret(0);
}

// Write a colour block: start, end, 16 indices, 8 bytes out.
GUEST_FN(f_0039529c) {
    const float* s = ptr<float>(r0);
    const float* e = ptr<float>(r1);
    u8 idx[16];
    std::memcpy(idx, ptr<void>(r2), 16);
    auto pack = [](const float* c) {
        return u32((code_of(c[0], S5, 31) << 11) | (code_of(c[1], S6, 63) << 5) | code_of(c[2], S5, 31));
    };
    u32 a = pack(s), b = pack(e);
    if (a < b) {
        std::swap(a, b);
        for (u8& i : idx) i ^= 1;
    } else if (a == b) {
        std::memset(idx, 0, 16);
    }
    u8* out = ptr<u8>(r3);
    out[0] = u8(a), out[1] = u8(a >> 8), out[2] = u8(b), out[3] = u8(b >> 8);
    for (u32 row = 0; row < 4; row++) {
        const u8* q = idx + 4 * row;
        out[4 + row] = u8((q[0] & 3) | ((q[1] & 3) << 2) | ((q[2] & 3) << 4) | ((q[3] & 3) << 6));
    }
    return ret(0);
}

// Cluster fit, four-colour compress: the fit, 8 bytes out. Every split of the ordered colours into
// four runs (indices 0, 2, 3, 1) is solved; the smallest error wins, the earliest on ties.
GUEST_FN(f_0039565c) {
    OrderedPartitionFit& f = ref<OrderedPartitionFit>(r0);
    const s32 n = std::min<s32>(ref<BlockColours>(f.colours).count, 16);
    u8 index[16] = {}, kept[16] = {};
    for (s32 k = 0; k < n; k++) {
        f.alpha[k] = f.weights[k];
        f.beta[k] = 0.0f;
    }
    float best = FMAX, best_start[3] = {}, best_end[3] = {};
    auto set = [&](s32 k, u8 i, float a, float b) {
        index[k] = i;
        f.alpha[k] = a * f.weights[k];
        f.beta[k] = b * f.weights[k];
    };
    for (s32 i = n; i >= 0; i--) {
        for (s32 p = i; p < n; p++) set(p, 2, 2.0f / 3.0f, 1.0f / 3.0f);
        for (s32 j = n; j >= i; j--) {
            for (s32 k = n; k >= j; k--) {
                if (k < n) set(k, 1, 0.0f, 1.0f);
                float start[3], end[3];
                const float err = asf(lo32(f_00393fb8(r0, gaddr(start), gaddr(end), 0, sp)));
                if (err < best) {
                    best = err;
                    std::memcpy(best_start, start, sizeof start);
                    std::memcpy(best_end, end, sizeof end);
                    std::memcpy(kept, index, 16);
                }
            }
            if (j != i)
                for (s32 p = j - 1; p < n; p++) set(p, 3, 1.0f / 3.0f, 2.0f / 3.0f);
        }
    }
    if (best < f.best) {
        u8 per_colour[16] = {}, pixels[16];
        for (s32 k = 0; k < n; k++) per_colour[f.order[k] & 15] = kept[k];
        f_0038e324(f.colours, gaddr(per_colour), gaddr(pixels), 0, sp);
        f_0039529c(gaddr(best_start), gaddr(best_end), gaddr(pixels), r1, sp);
        f.best = best;
    }
    return ret(0);
}

// One-colour fit, choose the candidate: the fit, three table pointers (x, y, z channels).
GUEST_FN(f_0038fd68) {
    SolidColourFit& f = ref<SolidColourFit>(r0);
    const u32 tables[3] = {ref<u32>(r1), ref<u32>(r1 + 4), ref<u32>(r1 + 8)};
    s32 chosen = 0, chosen_error = 0;
    for (s32 k = 0; k < 4; k++) {
        s32 err = 0;
        for (s32 ch = 0; ch < 3; ch++) {
            const s32 e = ref<u8>(tables[ch] + 12 * f.colour[ch] + 3 * u32(k) + 2);
            err += e * e;
        }
        if (k == 0 || err < chosen_error) {
            chosen = k;
            chosen_error = err;
        }
    }
    const float scales[3] = {S5, S6, S5};
    for (s32 ch = 0; ch < 3; ch++) {
        const u32 c = tables[ch] + 12 * f.colour[ch] + 3 * u32(chosen);
        f.start[ch] = float(ref<u8>(c)) / scales[ch];
        f.end[ch] = float(ref<u8>(c + 1)) / scales[ch];
    }
    f.index = u8(chosen);
    f.error = chosen_error;
    return ret(0);
}

// One-colour fit, four-colour compress: the fit, 8 bytes out.
GUEST_FN(f_00398fe0) {
    SolidColourFit& f = ref<SolidColourFit>(r0);
    const u32 five = solid_tables(), six = five + SOLID_TABLE_BYTES;
    const u32 tables[3] = {five, six, five};
    f_0038fd68(r0, gaddr(tables), 0, 0, sp);
    if (f.error < f.best) {
        u8 per_colour[16], pixels[16];
        std::memset(per_colour, f.index, 16);
        f_0038e324(f.colours, gaddr(per_colour), gaddr(pixels), 0, sp);
        f_0039529c(gaddr(f.start), gaddr(f.end), gaddr(pixels), r1, sp);
        f.best = f.error;
    }
    return ret(0);
}
