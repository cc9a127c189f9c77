// The 2D renderer: the one Renderer2D object of the game (a function-local singleton), its
// creation and teardown, 2D passes, the matrix stack and the drawing-state stack, and the sprite
// batch it hands to the GL ES renderer as one submesh draw (append, flush, state application and
// the quad-filter hook).
//
// Pops never remove the base element of a stack, and nothing is drawn outside a pass: such calls
// are traced and ignored.
#include <cstring>

#include "game/render/draw_log.h"
#include "game/render/renderer2d_types.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

// Collects 2D quads in shared vertex arrays and sends them to the pass's renderer in batches, so
// that quads drawn under equal settings can share one draw. f_0035761c shows the whole path: fetch
// the singleton, begin a pass with f_00356370, let the layer draw, end it with f_00354ec8. In
// between, f_003566a4 applies a changed state, transforms the corners by the top matrix and hands
// the quad to the state's filter or to f_00356560, which appends it. Pending quads go out through
// flush, among other times when the batch is full, when the appearance has to change and when the
// pass ends. Setters that affect the appearance raise `dirty`, and the next quad acts on it.
extern u32 vt_Renderer2D[];
extern u32 vt_Renderer2DHolder[];
extern u32 vt_R2DSharedBlock[];
extern u32 vt_R2DOwningBlock[];

namespace {

// Values of the 2D layer's constant pool.
constexpr float kInitialDepth = 0.0f;
// A power of two, so repeated adding stays exact in a float: 8192 quads move the depth from 0 to
// exactly 1. The depth restarts at the beginning of a pass, not at a flush.
constexpr float kDepthStep = 1.0f / 8192.0f;
constexpr float kPointW = 1.0f;
constexpr float kBatchAlpha = 1.0f;
constexpr float kDefaultLineWidth = 1.0f;
constexpr float kRotationAxis[3] = {0.0f, 0.0f, 1.0f};

constexpr s32 CULL_NONE = 162;
constexpr s32 FOG_OFF = -1;

struct Holder {
    StaticObject link;
    u32 object;
};
// The plain control block plus a fifth word for the object, so that a dispose function given just
// the block can find what to dispose of.
struct OwningBlock {
    SharedControlBlock block;
    u32 object;
};
static_assert(sizeof(OwningBlock) == 20);

// `object` stays 0 until f_00356124 has run, and also afterwards if the allocation failed.
Holder g_holder;
u32 g_guard = 0;

Renderer2D& obj2d(u32 r) { return ref<Renderer2D>(r); }
u32 alloc_object(u32 size, u32 sp) { return scene::allocate_object(size, sp); }

// The stacks are byte ranges, so counts come from a division: 180 bytes of 60-byte states are 3
// states.
u32 state_count(const Renderer2D& r) { return (r.states.end - r.states.begin) / sizeof(Renderer2DState); }
u32 matrix_count(const Renderer2D& r) { return (r.matrices.end - r.matrices.begin) / 64; }
// Needs a stack that is not empty, because it steps back one element from the end without
// checking. The constructor's base element and the pops that refuse to remove it keep this true.
// The address goes stale when a push moves the stack to a bigger block.
u32 current_state_addr(const Renderer2D& r) { return r.states.end - sizeof(Renderer2DState); }
Renderer2DState& current_state(const Renderer2D& r) { return ref<Renderer2DState>(current_state_addr(r)); }
u32 current_matrix(const Renderer2D& r) { return r.matrices.end - 64; }

void set_identity(u32 m) { f_00352b8c(m, 0, 0, 0, 0); }

// Appends `size` bytes at `value` to a vector, growing it (twice its size, at least one element).
bool append_bytes(HeapVector& v, u32 value, u32 size, u32 sp) {
    // With end equal to cap the vector is full, or has no block yet. Capacities run 1, 2, 4, 8
    // when elements are added one at a time. On failure the vector is unchanged and the caller
    // still owns what the value refers to.
    if (v.end == v.cap) {
        const u32 n = (v.end - v.begin) / size;
        if (!r2d::vec_reserve(v, size, n ? 2 * n : 1, sp)) return false;
    }
    // A bitwise move: references inside the value now belong to the vector, so after success the
    // caller must not release them again.
    std::memcpy(ptr<void>(v.end), ptr<void>(value), size);
    v.end += size;
    return true;
}

// Gives up the references and the colour array a state holds, but not the memory of the state
// itself, which is a local variable or a slot in the stack's block.
void destroy_state(u32 s, u32 sp) {
    auto& st = ref<Renderer2DState>(s);
    scene::release(st.texture1, sp);
    scene::release(st.texture0, sp);
    r2d::vec_free(st.corner_colours, sp);
    shared_release(st.font, sp);
    shared_release(st.filter, sp);
}

// The batch drawn at once through the pass's renderer.
void flush(u32 r, u32 sp) {
    auto& o = obj2d(r);
    if (o.vertex_count <= 0) return;
    // Resetting the count here keeps quads without a renderer from turning up in a later pass.
    if (!o.renderer) {
        tr("render2d: quads dropped outside a pass");
        o.vertex_count = 0;
        return;
    }
    // Each quad has 4 vertices and 2 triangles, so half the vertex count is the triangle count: 12
    // vertices are 3 quads and 6 triangles. The count has to be set before the draw, since the
    // index buffer is built once for the full batch.
    f_0036440c(o.indices, u32(o.vertex_count >> 1), 0, 0, sp);
    vcall(o.renderer, RENDERER_DRAW_SUBMESH, o.vertices, o.indices, o.appearance,
          StackArgs(sp, {fbits(kBatchAlpha), 0}).sp);
    o.vertex_count = 0;
}

}  // namespace

// All four bytes are 255, which is opaque white. Begin pass reads this again each time, so a
// changed value reaches the current state at the next pass.
u32 g_default_colour_2d = 0xFFFFFFFFu;

namespace r2d {

// The block's size and flag byte depend on whether a dispose table is given: 20 bytes and 0x80
// with one, the plain block and 0 without.
SharedPtr make_shared(u32 object, u32 dispose_table, u32 sp) {
    const u32 size = dispose_table ? sizeof(OwningBlock) : sizeof(SharedControlBlock);
    const u32 b = heap_new(size, sp);
    // Without memory for the block the object is still returned, uncounted and not freed.
    if (!b) return {object, 0};
    ref<SharedControlBlock>(b) = {dispose_table ? dispose_table : gaddr(vt_R2DSharedBlock),
                                  1,
                                  1,
                                  u8(size),
                                  u8(dispose_table ? 0x80 : 0),
                                  0};
    if (dispose_table) ref<OwningBlock>(b).object = object;
    return {object, b};
}

SharedPtr make_empty(u32 sp) { return make_shared(0, 0, sp); }

void assign_shared(SharedPtr& dst, const SharedPtr& src, u32 sp) {
    // The order matters when dst and src are the same reference or share one block: the copy's
    // extra share keeps the object alive while the old one is released. dst already holds its new
    // value by then, so code run by the release doesn't see the old one there.
    SharedPtr copy;
    shared_copy(copy, src);
    SharedPtr old = dst;
    dst = copy;
    shared_release(old, sp);
}

u32 vec_count(const HeapVector& v, u32 elem) { return (v.end - v.begin) / elem; }

// Counts are in elements, not bytes. A request within the capacity changes nothing, and a false
// result leaves the old block and its contents in place.
bool vec_reserve(HeapVector& v, u32 elem, u32 count, u32 sp) {
    const u32 cap = (v.cap - v.begin) / elem;
    if (count <= cap) return true;
    // Bounds the byte size before the multiplication below can wrap. For 60-byte states the
    // largest count let through is 35791394.
    if (count > 0x7FFFFFFFu / elem) return false;
    const u32 block = heap_new(count * elem, sp);
    if (!block) return false;
    const u32 used = v.end - v.begin;
    // Elements are relocated as raw bytes, with no copy constructor or destructor run, so their
    // references move along without a count change. Element types must not hold pointers into
    // themselves.
    if (used) std::memcpy(ptr<void>(block), ptr<void>(v.begin), used);
    if (v.begin) heap_delete(v.begin, sp);
    v.begin = block;
    v.end = block + used;
    v.cap = block + count * elem;
    return true;
}

// Frees the array alone; references held by the elements have to be released beforehand. The
// allocator word stays, and the emptied vector can be used again.
void vec_free(HeapVector& v, u32 sp) {
    if (v.begin) heap_delete(v.begin, sp);
    v.begin = v.end = v.cap = 0;
}

}  // namespace r2d

// Control blocks: the plain one leaves the object to its deleting destructor.
GUEST_TABLE(vt_R2DSharedBlock, f_0033d4bc, f_0033d4c4, f_0033d4c0);
// The order of the entries is the slot order: the destructor first, then the deleting destructor
// that also frees the object.
GUEST_TABLE(vt_Renderer2D, f_00354f4c, f_00355150);
GUEST_TABLE(vt_Renderer2DHolder, f_00354100, f_00354850, f_00353ddc);

// ---- drawing states ----

// Default state (state).
GUEST_FN(f_00353e0c) {
    // Expects raw storage, because whatever was there is overwritten without a release. Zeroing
    // leaves depth writing and testing off, no textures and an empty colour array. The filter and
    // font become empty references with control blocks of their own.
    auto& s = ref<Renderer2DState>(r0);
    std::memset(&s, 0, sizeof s);
    s.alpha_write = 1;
    s.colour_write = 1;
    s.colour = g_default_colour_2d;
    s.line_width = kDefaultLineWidth;
    s.filter = r2d::make_empty(sp);
    s.font = r2d::make_empty(sp);
    return ret(r0);
}

// Copy constructor (state, source).
GUEST_FN(f_00355218) {
    auto& d = ref<Renderer2DState>(r0);
    const auto& s = ref<Renderer2DState>(r1);
    // Copies the plain fields in one go; the lines below then replace or count each owning field,
    // which at this point merely repeats the source's pointers.
    std::memcpy(&d, &s, sizeof d);
    shared_copy(d.filter, s.filter);
    shared_copy(d.font, s.font);
    // The copied pointers must be cleared before reserving, or vec_reserve would treat the
    // source's block as this state's own. If the reserve fails the list stays empty, and
    // f_00356560 falls back to the plain colour.
    d.corner_colours = {0, 0, 0, s.corner_colours.alloc};
    const u32 bytes = s.corner_colours.end - s.corner_colours.begin;
    if (bytes && r2d::vec_reserve(d.corner_colours, 4, bytes / 4, sp)) {
        std::memcpy(ptr<void>(d.corner_colours.begin), ptr<void>(s.corner_colours.begin), bytes);
        d.corner_colours.end = d.corner_colours.begin + bytes;
    }
    scene::add_ref(d.texture0, sp);
    scene::add_ref(d.texture1, sp);
    return ret(r0);
}

// Assignment (state, source).
GUEST_FN(f_003555ac) {
    // Self-assignment has to stop here: emptying the destination's corner colours below would
    // empty the source's as well.
    if (r0 == r1) return ret(r0);
    auto& d = ref<Renderer2DState>(r0);
    const auto& s = ref<Renderer2DState>(r1);
    d.blend_mode = s.blend_mode;
    d.alpha_write = s.alpha_write;
    d.colour_write = s.colour_write;
    d.depth_write = s.depth_write;
    d.depth_test = s.depth_test;
    d.colour = s.colour;
    d.line_width = s.line_width;
    r2d::assign_shared(d.filter, s.filter, sp);
    r2d::assign_shared(d.font, s.font, sp);
    // Empties the list but keeps its block, so a list that fits needs no allocation and a growing
    // reserve has no old colours to carry over.
    d.corner_colours.end = d.corner_colours.begin;
    const u32 bytes = s.corner_colours.end - s.corner_colours.begin;
    if (bytes && r2d::vec_reserve(d.corner_colours, 4, bytes / 4, sp)) {
        std::memcpy(ptr<void>(d.corner_colours.begin), ptr<void>(s.corner_colours.begin), bytes);
        d.corner_colours.end = d.corner_colours.begin + bytes;
    }
    d.use_corner_colours = s.use_corner_colours;
    scene::counted_store(d.texture0, s.texture0, sp);
    scene::counted_store(d.texture1, s.texture1, sp);
    return ret(r0);
}

// Growing insert of the state stack (vector, position, state): a copy of the state at the end.
GUEST_FN(f_00355748) {
    auto& v = ref<HeapVector>(r0);
    // The copy's references pass to the vector when the append succeeds, so it is destroyed only
    // on failure. The position argument is ignored.
    Renderer2DState copy;
    f_00355218(gaddr(&copy), r2, 0, 0, sp);
    if (!append_bytes(v, gaddr(&copy), sizeof copy, sp)) destroy_state(gaddr(&copy), sp);
    return ret(r0);
}

// Growing insert of the matrix stack (vector, position, matrix): a copy at the end.
GUEST_FN(f_003548a0) {
    append_bytes(ref<HeapVector>(r0), r2, 64, sp);
    return ret(r0);
}

// Counted array of 3072 zeroed indices (array).
GUEST_FN(f_00354740) {
    scene::construct_counted(r0, gaddr(vt_CountedIntArray), BATCH_INDICES, 4, sp);
    return ret(r0);
}

// ---- the object ----

// Singleton: made on first use, destroyed with the static objects.
GUEST_FN(f_00356124) {
    // Bit 0 of the guard is the quick test for a finished initialisation. The acquire call then
    // lets one caller through to build the object.
    if (!(g_guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g_guard), 0, 0, 0, sp))) {
        const u32 obj = alloc_object(sizeof(Renderer2D), sp);
        if (obj) f_003559c8(obj, 0, 0, 0, sp);
        // The holder's own vtable goes in after this call on the shared part, so it is the one
        // that stands.
        f_003582a4(gaddr(&g_holder), 0, 0, 0, sp);
        g_holder.link.vtable = gaddr(vt_Renderer2DHolder);
        g_holder.object = obj;
        // Released once the holder is filled, so that a caller who finds the guard set also finds
        // the object. A failed allocation is final: later calls return 0 without another try.
        imp___cxa_guard_release(gaddr(&g_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_holder), guest_word_value(GuestWord(f_00354100)),
                           data_object("__dso_handle"), 0, sp);
    }
    return ret(g_holder.object);
}

// Constructor (object).
GUEST_FN(f_003559c8) {
    auto& o = obj2d(r0);
    // The fields must start as null, because the counted stores below deal with the old value and
    // the vectors treat a nonzero begin as a block they own.
    std::memset(&o, 0, sizeof o);
    o.vtable = gaddr(vt_Renderer2D);

    const u32 appearance = alloc_object(sizeof(Appearance), sp);
    if (appearance) f_00360df8(appearance, 0, 0, 0, sp);
    scene::counted_store(o.appearance, appearance, sp);

    const u32 cache = alloc_object(sizeof(GlyphCache), sp);
    if (cache) f_003496e0(cache, 0, 0, 0, sp);
    o.glyph_cache = cache;

    CountedArray indices;
    f_00354740(gaddr(&indices), 0, 0, 0, sp);
    if (const u32 data = scene::counted_data(gaddr(&indices)))
        for (u32 q = 0; q < u32(BATCH_QUADS); q++) {
            // Two triangles per quad, around its first corner: quad 1 gets 4, 5, 6 and 4, 6, 7.
            // The corners must therefore be given in order around the outline. Six 4-byte indices
            // make the 24-byte stride, and 512 quads fill the 3072 entries.
            const u32 v = 4 * q;
            const u32 quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
            std::memcpy(ptr<void>(data + 24 * q), quad, sizeof quad);
        }

    const u32 strips = alloc_object(sizeof(IndexBuffer), sp);
    if (strips) f_00364b5c(strips, u32(PRIMITIVE_TRIANGLES), u32(BATCH_QUADS), gaddr(&indices), sp);
    scene::counted_store(o.indices, strips, sp);

    // Components per vertex and bytes per component: four floats for positions, four bytes for
    // colours and two floats for texture coordinates. f_00356560 fills them in these formats.
    const struct {
        u32 Renderer2D::*field;
        u32 components, size;
    } arrays[] = {
        {&Renderer2D::positions, 4, 4}, {&Renderer2D::colours, 4, 1}, {&Renderer2D::tex_coords, 2, 4}};
    for (const auto& a : arrays) {
        const u32 va = alloc_object(sizeof(VertexArray), sp);
        if (va) f_0036e0d0(va, u32(BATCH_VERTICES), a.components, a.size, sp);
        scene::counted_store(o.*a.field, va, sp);
    }

    const u32 vb = alloc_object(sizeof(VertexBuffer), sp);
    if (vb) {
        f_0036e464(vb, 0, 0, 0, sp);
        f_0036ea98(vb, o.positions, fbits(1.0f), 0, StackArgs(sp, {0}).sp);
        f_0036e8d8(vb, o.colours, fbits(1.0f), 0, sp);
        // Both texture units read the same coordinate array, so a quad's two textures are sampled
        // at the same coordinates.
        f_0036ebd8(vb, 0, o.tex_coords, fbits(1.0f), StackArgs(sp, {0}).sp);
        f_0036ebd8(vb, 1, o.tex_coords, fbits(1.0f), StackArgs(sp, {0}).sp);
    }
    scene::counted_store(o.vertices, vb, sp);

    if (appearance) {
        const u32 pm = alloc_object(sizeof(PolygonMode), sp);
        if (pm) {
            f_003696cc(pm, 0, 0, 0, sp);
            // With culling off, a quad mirrored by a negative scale still shows although its
            // winding is reversed.
            f_00369640(pm, u32(CULL_NONE), 0, 0, sp);
        }
        f_00361498(appearance, pm, 0, 0, sp);
        const u32 cm = alloc_object(sizeof(CompositingMode), sp);
        if (cm) {
            f_00361f90(cm, 0, 0, 0, sp);
            // Alpha and colour writing on, depth writing and testing off: the same values as the
            // default state made by f_00353e0c.
            f_00361ed8(cm, 1, 0, 0, sp);
            f_00361ee0(cm, 1, 0, 0, sp);
            f_00361ee8(cm, 0, 0, 0, sp);
            f_00361ef0(cm, 0, 0, 0, sp);
        }
        f_00361630(appearance, cm, 0, 0, sp);
        const u32 fog = alloc_object(sizeof(Fog), sp);
        if (fog) {
            f_003621e8(fog, 0, 0, 0, sp);
            f_003621b8(fog, u32(FOG_OFF), 0, 0, sp);
        }
        f_00360c60(appearance, fog, 0, 0, sp);
    }

    // The base elements of both stacks. The accessors for the current state and matrix depend on
    // them.
    Renderer2DState state;
    f_00353e0c(gaddr(&state), 0, 0, 0, sp);
    if (!append_bytes(o.states, gaddr(&state), sizeof state, sp)) destroy_state(gaddr(&state), sp);
    float identity[16];
    set_identity(gaddr(identity));
    append_bytes(o.matrices, gaddr(identity), 64, sp);
    scene::clear_counted(gaddr(&indices), sp);
    return ret(r0);
}

// Destructor (object).
GUEST_FN(f_00354f4c) {
    auto& o = obj2d(r0);
    o.vtable = gaddr(vt_Renderer2D);
    // Comes first, since drawing a batch left over from an open pass needs the renderer, arrays
    // and appearance released below.
    flush(r0, sp);
    r2d::vec_free(o.glyphs, sp);
    if (const u32 cache = o.glyph_cache) {
        auto& c = ref<GlyphCache>(cache);
        // The font tree goes before the pages because its slots point at pages without counting
        // them.
        f_00354178(gaddr(&c.fonts), c.fonts.root, 0, 0, sp);
        for (u32 p = c.pages.begin; p < c.pages.end; p += sizeof(SharedPtr)) f_0034a7c8(p, 0, 0, 0, sp);
        r2d::vec_free(c.pages, sp);
        gallocator_free(scene::default_allocator(sp), cache, sizeof(GlyphCache), sp);
        o.glyph_cache = 0;
    }
    // A line owns its glyph pointer array, so the inner arrays go before the array of lines.
    for (u32 l = o.lines.begin; l < o.lines.end; l += sizeof(TextLine))
        r2d::vec_free(ref<TextLine>(l).glyphs, sp);
    r2d::vec_free(o.lines, sp);
    r2d::vec_free(o.matrices, sp);
    scene::release(o.appearance, sp);
    for (u32 s = o.states.begin; s < o.states.end; s += sizeof(Renderer2DState)) destroy_state(s, sp);
    r2d::vec_free(o.states, sp);
    u32* const counted[] = {&o.tex_coords, &o.colours, &o.positions, &o.vertices, &o.indices, &o.renderer};
    for (u32* field : counted) {
        scene::release(*field, sp);
        *field = 0;
    }
    o.appearance = 0;
    return ret(r0);
}

// Deleting destructor (object).
GUEST_FN(f_00355150) {
    f_00354f4c(r0, 0, 0, 0, sp);
    // The size must match the one f_00356124 allocated with.
    gallocator_free(scene::default_allocator(sp), r0, sizeof(Renderer2D), sp);
    return ret(r0);
}

// ---- passes ----

// Begin a pass (object, pointer to the word holding the GlesRenderer).
GUEST_FN(f_00356370) {
    auto& o = obj2d(r0);
    const u32 renderer = ref<u32>(r1);
    // Takes a counted reference for the length of the pass, which f_00354ec8 gives back.
    if (renderer != o.renderer) scene::counted_store(o.renderer, renderer, sp);
    o.depth = kInitialDepth;
    // Just the top state is reset, and of it the blend mode, line width, colour and filter.
    // Textures, font, write flags and corner colours carry over from before, as does the depth of
    // both stacks.
    auto& s = current_state(o);
    s.blend_mode = BLEND_PASS_DEFAULT;
    s.line_width = kDefaultLineWidth;
    s.colour = g_default_colour_2d;
    if (s.filter.obj) {
        SharedPtr old = s.filter;
        s.filter = r2d::make_empty(sp);
        shared_release(old, sp);
    }
    // Called without looking at `dirty`, so the appearance matches the state just reset. The
    // matrix reset below needs no such step, as matrices are applied to the corners on the CPU.
    f_00356204(r0, 0, 0, 0, sp);
    set_identity(current_matrix(o));
    if (o.glyph_cache) f_0034937c(o.glyph_cache, 0, 0, 0, sp);
    return ret(r0);
}

// End a pass (object).
GUEST_FN(f_00354ec8) {
    auto& o = obj2d(r0);
    // Must precede letting go of the renderer; afterwards flush would drop the quads instead of
    // drawing them.
    flush(r0, sp);
    if (o.renderer) {
        const u32 renderer = o.renderer;
        // The field is cleared before the release, so from here on the object counts as outside a
        // pass.
        o.renderer = 0;
        scene::release(renderer, sp);
    }
    return ret(r0);
}

// Flush (object).
GUEST_FN(f_0035409c) {
    flush(r0, sp);
    return ret(r0);
}

// ---- matrix stack ----

GUEST_FN(f_00354d28) {
    // Push matrix: duplicates the top one. The local copy is needed for growth, which frees the
    // block the original lives in.
    auto& o = obj2d(r0);
    float copy[16];
    std::memcpy(copy, ptr<void>(current_matrix(o)), sizeof copy);
    if (o.matrices.end != o.matrices.cap) {
        std::memcpy(ptr<void>(o.matrices.end), copy, sizeof copy);
        o.matrices.end += 64;
    } else {
        f_003548a0(gaddr(&o.matrices), o.matrices.end, gaddr(copy), 0, sp);
    }
    return ret(r0);
}

GUEST_FN(f_00353c04) {
    auto& o = obj2d(r0);
    // With 128 bytes on the stack there are 2 matrices and one may go; with 64 bytes the base is
    // left and the pop is refused.
    if (matrix_count(o) <= 1) {
        tr("render2d: matrix pop without a push");
        return ret(r0);
    }
    o.matrices.end -= 64;
    return ret(r0);
}

namespace {
// Changes the top matrix in place, so a push before and a pop after undo it. Quads already in the
// batch aren't affected, because their positions were transformed when they were added, and no
// flush is needed.
u64 multiply_current(u32 r, const float (&m)[16], u32 sp) {
    f_00230f80(current_matrix(obj2d(r)), gaddr(m), 0, 0, sp);
    return ret(r);
}
}  // namespace

// translate (object, x, y, z)
GUEST_FN(f_00354530) {
    float m[16];
    set_identity(gaddr(m));
    // The arguments are float bits in integer registers. Elements 12 to 14 hold the translation in
    // column-major storage.
    m[12] = asf(r1);
    m[13] = asf(r2);
    m[14] = asf(r3);
    return multiply_current(r0, m, sp);
}

// scale (object, x, y, z)
GUEST_FN(f_003545a0) {
    float m[16];
    set_identity(gaddr(m));
    m[0] = asf(r1);
    m[5] = asf(r2);
    m[10] = asf(r3);
    return multiply_current(r0, m, sp);
}

// rotate (object, angle in radians): by minus the angle about the drawing plane's normal
GUEST_FN(f_00354610) {
    float m[16];
    f_0032c1cc(gaddr(m), fbits(-asf(r1)), gaddr(kRotationAxis), 0, sp);
    return multiply_current(r0, m, sp);
}

// ---- state stack ----

GUEST_FN(f_00355924) {
    // Push state: duplicates the top state with shares of its own. `dirty` can stay as it is,
    // because the new top has the same settings as the old one.
    auto& o = obj2d(r0);
    Renderer2DState temp;
    // Copied out first, since growing the stack frees the block that holds the source.
    f_00355218(gaddr(&temp), current_state_addr(o), 0, 0, sp);
    if (o.states.end != o.states.cap) {
        f_00355218(o.states.end, gaddr(&temp), 0, 0, sp);
        o.states.end += sizeof(Renderer2DState);
    } else {
        f_00355748(gaddr(&o.states), o.states.end, gaddr(&temp), 0, sp);
    }
    destroy_state(gaddr(&temp), sp);
    return ret(r0);
}

GUEST_FN(f_00354e68) {
    auto& o = obj2d(r0);
    if (state_count(o) <= 1) {
        tr("render2d: state pop without a push");
        return ret(r0);
    }
    o.states.end -= sizeof(Renderer2DState);
    destroy_state(o.states.end, sp);
    // The uncovered state may differ from what the appearance was last given, so the next quad has
    // to compare them.
    o.dirty = 1;
    return ret(r0);
}

// set colour (object, colour): turns corner colours off
GUEST_FN(f_00353d90) {
    // Leaves `dirty` alone: colours are stored per vertex, so quads of different colours can share
    // a batch.
    auto& s = current_state(obj2d(r0));
    s.colour = r1;
    s.use_corner_colours = 0;
    return ret(r0);
}

GUEST_FN(f_00353c14) {
    auto& o = obj2d(r0);
    // Blending applies to a whole draw, so the change is only marked here. Setting a mode and
    // restoring it before the next quad costs no flush.
    current_state(o).blend_mode = s32(r1);
    o.dirty = 1;
    return ret(r0);
}

GUEST_FN(f_00353c28) { return ret(u32(current_state(obj2d(r0)).blend_mode)); }

// set textures (object, texture0, texture1)
GUEST_FN(f_00354664) {
    auto& o = obj2d(r0);
    auto& s = current_state(o);
    scene::counted_store(s.texture0, r1, sp);
    scene::counted_store(s.texture1, r2, sp);
    o.dirty = 1;
    return ret(r0);
}

GUEST_FN(f_00353c34) { return ret(obj2d(r0).glyph_cache); }

// Draws a 2D layer (layer, pointer to the word holding the GlesRenderer).
GUEST_FN(f_0035761c) {
    const u32 renderer = ref<u32>(r1);
    // The layer's word at offset 20 goes to the renderer before the pass begins, and even when the
    // singleton turns out to be null.
    if (renderer) vcall(renderer, RENDERER_LAYER_SETUP, ref<u32>(r0 + 20), 0, 0, sp);
    const u32 r = lo32(f_00356124(0, 0, 0, 0, sp));
    if (!r) return ret(r0);
    f_00356370(r, r1, 0, 0, sp);
    // The layer draws from its slot 9, between begin and end. With a null renderer the slot is
    // still called, but its quads are traced and ignored.
    vcall(r0, 9, r, 0, 0, sp);
    f_00354ec8(r, 0, 0, 0, sp);
    return ret(r0);
}

// Hands the singleton to the object's slot 8 (object).
GUEST_FN(f_003575f8) { return vcall(r0, 8, lo32(f_00356124(0, 0, 0, 0, sp)), 0, 0, sp); }

// ---- the batch ----

// Applies the current state to the appearance (object).
GUEST_FN(f_00356204) {
    auto& o = obj2d(r0);
    const auto& s = current_state(o);
    const u32 app = o.appearance;
    // Without a compositing mode there is nothing to set, so the flag is just cleared.
    const u32 cm = app ? ref<AppearanceBase>(app).compositing_mode : 0;
    if (!cm) {
        o.dirty = 0;
        return ret(r0);
    }
    const auto& c = ref<CompositingMode>(cm);
    // Comparing with what the appearance holds, rather than trusting `dirty`, lets the batch keep
    // growing after changes that cancelled out.
    if (c.blending == s.blend_mode && c.alpha_write == s.alpha_write && c.colour_write == s.colour_write &&
        c.depth_write == s.depth_write && c.depth_test == s.depth_test &&
        lo32(f_00360810(app, 0, 0, 0, sp)) == s.texture0 &&
        lo32(f_00360810(app, 1, 0, 0, sp)) == s.texture1) {
        o.dirty = 0;
        return ret(r0);
    }
    // Pending quads were added under the old settings, so they must be drawn before the appearance
    // is changed.
    flush(r0, sp);
    f_00361e98(cm, u32(s.blend_mode), 0, 0, sp);
    f_00361ed8(cm, s.alpha_write, 0, 0, sp);
    f_00361ee0(cm, s.colour_write, 0, 0, sp);
    f_00361ee8(cm, s.depth_write, 0, 0, sp);
    f_00361ef0(cm, s.depth_test, 0, 0, sp);
    f_00360c90(app, 0, s.texture0, 0, sp);
    f_00360c90(app, 1, s.texture1, 0, sp);
    // Tells the renderer, once all the settings are in, that the appearance it draws with has
    // changed.
    if (o.renderer) vcall(o.renderer, RENDERER_INVALIDATE_STATE, 0, 0, 0, sp);
    o.dirty = 0;
    return ret(r0);
}

// Appends one quad (object, 4 x 4 transformed positions, 4 x 2 texture coordinates).
GUEST_FN(f_00356560) {
    // Does not look at `dirty`; f_003566a4 applies the state before it calls here or the filter.
    auto& o = obj2d(r0);
    if (!o.renderer) {
        tr("render2d: quad outside a pass");
        return ret(r0);
    }
    // The count moves in fours: at 2040 one more quad fits and makes 2044, and the next call finds
    // 2044 above 2043 and flushes first. The write position is read after this, so it restarts at
    // 0.
    if (o.vertex_count > BATCH_FLUSH_ABOVE) flush(r0, sp);
    const auto& s = current_state(o);
    u32 colours[4];
    // Four 4-byte colours are 16 bytes. A shorter list is ignored and all corners take the plain
    // colour.
    const bool corners = s.use_corner_colours && s.corner_colours.end - s.corner_colours.begin >= 16;
    for (u32 k = 0; k < 4; k++) colours[k] = corners ? ref<u32>(s.corner_colours.begin + 4 * k) : s.colour;
    const u32 first = u32(o.vertex_count);
    f_0036d324(o.colours, first, 4, gaddr(colours), sp);
    f_0036d470(o.positions, first, 4, r1, sp);
    f_0036d470(o.tex_coords, first, 4, r2, sp);
    // The next quad transformed by f_003566a4 gets this new depth as its z: after one appended
    // quad that is 1/8192.
    o.depth += kDepthStep;
    o.vertex_count += 4;
    return ret(r0);
}

// Transforms a quad by the current matrix and gives it to the filter or the batch (object,
// corners 4 x 2, texture coordinates 4 x 2).
GUEST_FN(f_003566a4) {
    auto& o = obj2d(r0);
    if (!o.renderer) {
        tr("render2d: quad outside a pass");
        return ret(r0);
    }
    // Done before the corners are processed, so a flush caused by new settings doesn't include
    // this quad.
    if (o.dirty) f_00356204(r0, 0, 0, 0, sp);
    const float* corners = ptr<float>(r1);
    float positions[16];
    const u32 m = current_matrix(o);
    for (u32 k = 0; k < 4; k++) {
        // The 2D corner becomes (x, y, depth, 1); the w of 1 is what lets the matrix's translation
        // take effect.
        const float point[4] = {corners[2 * k], corners[2 * k + 1], o.depth, kPointW};
        f_000569a4(gaddr(positions + 4 * k), m, gaddr(point), 0, sp);
    }
    const auto& s = current_state(o);
    if (drawlog::on()) drawlog::quad(positions, s.texture0, s.colour);
    if (s.filter.obj) {
        // The filter takes over the quad and receives this object as well, so the quad reaches the
        // batch only if the filter passes it on.
        vcall(s.filter.obj, 0, gaddr(positions), r2, r0, sp);
        return ret(r0);
    }
    return f_00356560(r0, gaddr(positions), r2, 0, sp);
}
