// The rectangle clipper of the 2D renderer: a quad filter that passes quads lying inside an
// axis-aligned rectangle unchanged and cuts the others with the Sutherland-Hodgman method (every
// vertex attribute interpolated), handing the clipped polygon back as a fan of quads. Its two
// work lists live inside the filter; a polygon that would outgrow them is dropped.
#include <cmath>

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

extern u32 vt_QuadClipFilter[];
extern u32 vt_R2DOwningBlock[];

GUEST_TABLE(vt_QuadClipFilter, f_003825c4, f_00382560);

namespace {

QuadClipFilter& filter(u32 f) { return ref<QuadClipFilter>(f); }

u32 count(const ClipList& l) { return (l.end - l.begin) / sizeof(ClipVertex); }
ClipVertex& at(const ClipList& l, u32 i) { return ref<ClipVertex>(l.begin + i * sizeof(ClipVertex)); }

void init(ClipList& l) {
    l.begin = l.end = gaddr(l.store);
    l.cap = gaddr(l.store + CLIP_CAPACITY);
}

// False when the list is full.
bool push(ClipList& l, const ClipVertex& v) {
    if (l.end == l.cap) return false;
    ref<ClipVertex>(l.end) = v;
    l.end += sizeof(ClipVertex);
    return true;
}

enum Edge { RIGHT, LEFT, TOP, BOTTOM };

bool inside(const QuadClipFilter& f, Edge e, const ClipVertex& v) {
    switch (e) {
        case RIGHT:
            return v.x <= f.left + f.width;
        case LEFT:
            return v.x >= f.left;
        case TOP:
            return v.y >= f.top;
        default:
            return v.y <= f.top + f.height;
    }
}

// The two points of an edge's line.
void edge_line(const QuadClipFilter& f, Edge e, ClipVertex& p, ClipVertex& q) {
    const float l = f.left, t = f.top, r = f.left + f.width, b = f.top + f.height;
    p = {}, q = {};
    switch (e) {
        case RIGHT:
            p.x = r, p.y = t, q.x = r, q.y = b;
            break;
        case LEFT:
            p.x = l, p.y = t, q.x = l, q.y = b;
            break;
        case TOP:
            p.x = l, p.y = t, q.x = r, q.y = t;
            break;
        default:
            p.x = l, p.y = b, q.x = r, q.y = b;
            break;
    }
}

// One clipping pass; false when the output overflows.
bool clip(QuadClipFilter& f, Edge e, const ClipList& in, ClipList& out, u32 sp) {
    f_00382588(gaddr(&out), 0, 0, 0, sp);
    const u32 n = count(in);
    if (n == 0) return true;
    ClipVertex p, q;
    edge_line(f, e, p, q);
    for (u32 i = 0; i < n; i++) {
        const ClipVertex& prev = at(in, (i + n - 1) % n);
        const ClipVertex& cur = at(in, i);
        const bool pin = inside(f, e, prev), cin = inside(f, e, cur);
        if (pin != cin) {
            ClipVertex x;
            f_00382448(gaddr(&x), gaddr(&prev), gaddr(&cur), gaddr(&p), StackArgs(sp, {gaddr(&q)}).sp);
            if (!push(out, x)) return false;
        }
        if (cin && !push(out, cur)) return false;
    }
    return true;
}

void emit(u32 renderer2d, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const ClipVertex& d,
          u32 sp) {
    float positions[16], tex[8];
    const ClipVertex* v[4] = {&a, &b, &c, &d};
    for (u32 k = 0; k < 4; k++) {
        positions[4 * k] = v[k]->x;
        positions[4 * k + 1] = v[k]->y;
        positions[4 * k + 2] = v[k]->z;
        positions[4 * k + 3] = v[k]->w;
        tex[2 * k] = v[k]->u;
        tex[2 * k + 1] = v[k]->v;
    }
    f_00356560(renderer2d, gaddr(positions), gaddr(tex), 0, sp);
}

}  // namespace

// construct (filter, rectangle of 4 floats)
GUEST_FN(f_00382504) {
    auto& f = filter(r0);
    f.vtable = gaddr(vt_QuadClipFilter);
    const float* rect = ptr<float>(r1);
    f.left = rect[0];
    f.top = rect[1];
    f.width = rect[2];
    f.height = rect[3];
    init(f.a);
    init(f.b);
    return ret(r0);
}

// deleting destructor (filter)
GUEST_FN(f_00382560) {
    gallocator_free(scene::default_allocator(sp), r0, sizeof(QuadClipFilter), sp);
    return ret(r0);
}

// clear (list)
GUEST_FN(f_00382588) {
    ref<ClipList>(r0).end = ref<ClipList>(r0).begin;
    return ret(r0);
}

// intersect (out, from, to, linePoint1; linePoint2 on the stack)
GUEST_FN(f_00382448) {
    const auto& from = ref<ClipVertex>(r1);
    const auto& to = ref<ClipVertex>(r2);
    const auto& p = ref<ClipVertex>(r3);
    const auto& q = ref<ClipVertex>(stack_arg(sp, 0));
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float ex = to.x - from.x, ey = to.y - from.y;
    const float t = ((from.y - p.y) * dx - (from.x - p.x) * dy) / (dy * ex - dx * ey);
    auto& out = ref<ClipVertex>(r0);
    out = {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z),
           from.w + t * (to.w - from.w), from.u + t * (to.u - from.u), from.v + t * (to.v - from.v)};
    return ret(r0);
}

// filterQuad (filter, positions 4 x 4, texture coordinates 4 x 2, renderer2d)
GUEST_FN(f_003825c4) {
    auto& f = filter(r0);
    const float* pos = ptr<float>(r1);
    const float* tex = ptr<float>(r2);
    bool all_inside = true;
    for (u32 k = 0; k < 4 && all_inside; k++) {
        const float dx = pos[4 * k] - f.left, dy = pos[4 * k + 1] - f.top;
        all_inside = dx >= 0 && dx < f.width && dy >= 0 && dy < f.height;
    }
    if (all_inside) return f_00356560(r3, r1, r2, 0, sp);
    // A quad with every corner beyond one edge leaves nothing of itself on that edge's side: no
    // pass needs to run (a list scrolled past its window sends many of them).
    for (Edge e : {RIGHT, LEFT, TOP, BOTTOM}) {
        bool any_inside = false;
        for (u32 k = 0; k < 4 && !any_inside; k++) {
            ClipVertex v{};
            v.x = pos[4 * k], v.y = pos[4 * k + 1];
            any_inside = inside(f, e, v);
        }
        if (!any_inside) return ret(r0);
    }

    f_00382588(gaddr(&f.a), 0, 0, 0, sp);
    f_00382588(gaddr(&f.b), 0, 0, 0, sp);
    for (u32 k = 0; k < 4; k++)
        push(f.a, {pos[4 * k], pos[4 * k + 1], pos[4 * k + 2], pos[4 * k + 3], tex[2 * k], tex[2 * k + 1]});
    if (!clip(f, RIGHT, f.a, f.b, sp) || !clip(f, LEFT, f.b, f.a, sp) || !clip(f, TOP, f.a, f.b, sp) ||
        !clip(f, BOTTOM, f.b, f.a, sp)) {
        tr("render2d: clipped polygon too large, dropped");
        return ret(r0);
    }
    const u32 n = count(f.a);
    if (n < 3) return ret(r0);
    for (u32 k = 1; k + 1 < n; k += 2)
        emit(r3, at(f.a, 0), at(f.a, k), at(f.a, k + 1), at(f.a, k + 2 < n ? k + 2 : k + 1), sp);
    return ret(r0);
}

// setClipRectangle (renderer2d, rectangle of 4 floats): installs a clipper in the current state.
GUEST_FN(f_00354040) {
    const u32 obj = scene::allocate_object(sizeof(QuadClipFilter), sp);
    if (!obj) return ret(r0);
    f_00382504(obj, r1, 0, 0, sp);
    return f_00353f68(r0, obj, 0, 0, sp);
}

// Installs a filter in the current state (renderer2d, filter): held by a new disposing block;
// the same object again changes nothing.
GUEST_FN(f_00353f68) {
    auto& o = ref<Renderer2D>(r0);
    auto& s = ref<Renderer2DState>(o.states.end - sizeof(Renderer2DState));
    if (s.filter.obj == r1) return ret(r0);
    SharedPtr held = r2d::make_shared(r1, gaddr(vt_R2DOwningBlock), sp);
    if (!held.ctrl) {
        if (r1) vcall(r1, 1, 0, 0, 0, sp);
        return ret(r0);
    }
    SharedPtr old = s.filter;
    s.filter = held;
    shared_release(old, sp);
    return ret(r0);
}
