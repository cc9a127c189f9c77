// Subtree visitors: search predicates whose test changes the node it is given and answers 0, so
// that one search restyles a whole model (skeletons included): animation and track looping,
// mesh colours and alpha, submesh visibility, appearance and vertex colours, textures taken up by
// the renderer, private appearance copies; and a few changes of single objects.
#include "game/camera/animation_layout.h"
#include "game/camera/ordered_tables.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "game/scene/counted_arrays.h"
#include "guest_data.h"

GUEST_TABLE(vt_VisitAnimationFlag, f_000582a4, f_00058280, f_00058498);
GUEST_TABLE(vt_VisitLoopTracks, f_000594f8, f_00058284, f_000584ac);
GUEST_TABLE(vt_VisitMeshCheck, f_00059e7c, f_00058288, f_000584c0);
GUEST_TABLE(vt_VisitMeshColour, f_00059eac, f_0005828c, f_000584d4);
GUEST_TABLE(vt_VisitMeshAlpha, f_00059ef4, f_00058290, f_000584e8);
GUEST_TABLE(vt_VisitNodeAlpha, f_00059f4c, f_00058294, f_000584fc);
GUEST_TABLE(vt_VisitAdditiveColour, f_00059fa4, f_00058298, f_00058510);
GUEST_TABLE(vt_VisitSubmeshVisibility, f_0005a018, f_0005829c, f_00058524);
GUEST_TABLE(vt_VisitAppearanceColour, f_0005a08c, f_000582a0, f_00058538);
GUEST_TABLE(vt_VisitVertexColour, f_0005a118, f_000582b4, f_0005854c);
GUEST_TABLE(vt_VisitDrawTextures, f_0005a330, f_000582b8, f_00058560);
// The tint of the {colour, byte} wrappers sets the mesh colour like the colour visitor.
GUEST_TABLE(vt_VisitTint, f_00059eac, f_000582cc, f_000585c4);
GUEST_TABLE(vt_CopyAppearances, f_0005a958, f_00059474, f_000594a0);

namespace {

constexpr s32 BLEND_ALPHA_ADD = 65, BLEND_MODULATE = 66;
constexpr float ALPHA_UPPER = 1.0f;
constexpr float ALPHA_SCALE = 255.0f;

bool is_mesh(u32 node, u32 sp) { return node && scenegraph::is_class(node, CLASS_MESH, sp); }

s32 blending_of(u32 appearance) {
    const u32 mode = ref<AppearanceBase>(appearance).compositing_mode;
    return mode ? ref<CompositingMode>(mode).blending : -1;
}
bool additive(u32 appearance) {
    const s32 b = blending_of(appearance);
    return b == BLEND_ALPHA_ADD || b == BLEND_MODULATE;
}

u32 word_of(u32 predicate) { return ref<WordVisitor>(predicate).value; }
u8 byte_of(u32 predicate) { return ref<ByteVisitor>(predicate).value; }

u32 visit(u32 vtable, u32 value, u32 root, u32 flag, u32 sp) {
    WordVisitor v{vtable, value};
    return u32(run_search(gaddr(&v), root, flag, sp));
}

u32 holder_node(u32 holder) { return ref<SceneHolder>(holder).node; }

// The {colour, flag, byte} visitor of the tint wrappers.
struct TintVisitor {
    u32 vtable;
    u32 colour;
    u8 byte;
    u8 pad[3];
};

// The appearance-copy predicate: its table, then the map from source appearance to copy.
struct CopyPredicate {
    u32 vtable;
    OrderedMapWords copies;
};

}  // namespace

// ---- tests (predicate, node, flag) -> 0 ----

// animation flag := byte, any object
GUEST_FN(f_000582a4) {
    if (r1) ref<Object3D>(r1).animation_enabled = byte_of(r0);
    return ret(0);
}

// every animation track's keyframe sequence loops
GUEST_FN(f_000594f8) {
    if (!r1) return ret(0);
    const WordVector& tracks = ref<Object3D>(r1).tracks;
    for (u32 at = tracks.begin; at != tracks.end; at += 4) {
        const u32 track = ref<u32>(at);
        if (track && ref<AnimationTrack>(track).sequence)
            f_00364d58(ref<AnimationTrack>(track).sequence, REPEAT_LOOP, 0, 0, sp);
    }
    return ret(0);
}

// nothing: only the mesh test
GUEST_FN(f_00059e7c) {
    is_mesh(r1, sp);
    return ret(0);
}

// mesh colour := colour
GUEST_FN(f_00059eac) {
    if (is_mesh(r1, sp)) f_00365b6c(r1, word_of(r0), 0, 0, sp);
    return ret(0);
}

// mesh alpha := the top byte of the value, its colour kept
GUEST_FN(f_00059ef4) {
    if (!is_mesh(r1, sp)) return ret(0);
    const u32 colour = lo32(f_00365bd0(r1, 0, 0, 0, sp));
    f_00365b6c(r1, word_of(r0) | (colour & 0x00FFFFFFu), 0, 0, sp);
    return ret(0);
}

// node alpha factor := float, meshes with a vertex buffer
GUEST_FN(f_00059f4c) {
    if (is_mesh(r1, sp) && lo32(f_00365b64(r1, 0, 0, 0, sp))) f_00367498(r1, word_of(r0), 0, 0, sp);
    return ret(0);
}

// mesh colour := colour, when submesh 0's appearance adds (blending 65)
GUEST_FN(f_00059fa4) {
    if (!is_mesh(r1, sp) || scenegraph::submesh_count(r1, sp) == 0) return ret(0);
    const u32 a = scenegraph::appearance_at(r1, 0, sp);
    if (a && blending_of(a) == BLEND_ALPHA_ADD) f_00365b6c(r1, word_of(r0), 0, 0, sp);
    return ret(0);
}

// every submesh's visibility := byte
GUEST_FN(f_0005a018) {
    if (!is_mesh(r1, sp)) return ret(0);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++)
        if (const u32 s = scenegraph::submesh_at(r1, i)) f_0036abd8(s, byte_of(r0), 0, 0, sp);
    return ret(0);
}

// appearance colour := colour, appearances that neither add nor modulate
GUEST_FN(f_0005a08c) {
    if (!is_mesh(r1, sp)) return ret(0);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 a = scenegraph::appearance_at(r1, i, sp);
        if (a && !additive(a)) f_00360844(a, word_of(r0), 0, 0, sp);
    }
    return ret(0);
}

// vertex default colour := value, meshes none of whose appearances adds or modulates
GUEST_FN(f_0005a118) {
    if (!is_mesh(r1, sp)) return ret(0);
    const u32 vb = lo32(f_00365b64(r1, 0, 0, 0, sp));
    if (!vb) return ret(0);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 a = scenegraph::appearance_at(r1, i, sp);
        if (a && additive(a)) return ret(0);
    }
    f_0036e290(vb, word_of(r0), 0, 0, sp);
    return ret(0);
}

// every texture of the mesh's appearances drawn once through the render object
GUEST_FN(f_0005a330) {
    if (!is_mesh(r1, sp)) return ret(0);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 a = scenegraph::appearance_at(r1, i, sp);
        if (!a) continue;
        for (u32 unit = 0; unit < 2; unit++) {
            u32 texture = lo32(f_00360810(a, unit, 0, 0, sp));
            if (!texture) continue;
            scene::add_ref(texture, sp);
            f_00060548(r0 + offsetof(WordVisitor, value), gaddr(&texture), 0, 0, sp);
            scene::release(texture, sp);
        }
    }
    return ret(0);
}

// one private copy per distinct appearance of the subtree, shared as the sources were
GUEST_FN(f_0005a958) {
    if (!is_mesh(r1, sp)) return ret(0);
    OrderedMapWords& copies = ref<CopyPredicate>(r0).copies;
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 s = scenegraph::submesh_at(r1, i);
        if (!s) continue;
        const u32 a = scenegraph::appearance_at(r1, i, sp);
        scene::add_ref(a, sp);
        u32 copy;
        if (const u32 found = otab::find_object(copies, a)) {
            copy = ref<otab::ObjectNode>(found).value;
        } else {
            copy = a ? lo32(f_00368efc(a, 0, 0, 0, sp)) : 0;
            if (a) otab::insert_object(copies, a, copy, sp);
        }
        f_0036aebc(s, copy, 0, 0, sp);
        scene::release(a, sp);
    }
    return ret(0);
}

// destructors of the appearance-copy predicate: the map goes with its references
GUEST_FN(f_00059474) {
    otab::clear_objects(ref<CopyPredicate>(r0).copies, sp);
    return ret(r0);
}
GUEST_FN(f_000594a0) {
    f_00059474(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// ---- wrappers (root or holder, ...) -> the search result ----

GUEST_FN(f_000588b0) { return ret(visit(gaddr(vt_VisitLoopTracks), 0, r0, 1, sp)); }
GUEST_FN(f_00058bdc) { return ret(visit(gaddr(vt_VisitAnimationFlag), r1 & 0xFF, r0, 1, sp)); }
GUEST_FN(f_00058c14) { return ret(visit(gaddr(vt_VisitSubmeshVisibility), r1 & 0xFF, r0, 1, sp)); }
GUEST_FN(f_00058c4c) { return ret(visit(gaddr(vt_VisitMeshColour), r1, r0, 1, sp)); }
GUEST_FN(f_00058cbc) { return ret(visit(gaddr(vt_VisitAdditiveColour), r1, r0, 1, sp)); }
GUEST_FN(f_00058cf4) { return ret(visit(gaddr(vt_VisitAppearanceColour), r1, r0, 1, sp)); }
GUEST_FN(f_00058da4) { return ret(visit(gaddr(vt_VisitNodeAlpha), r1, r0, 1, sp)); }
GUEST_FN(f_00059c74) { return ret(visit(gaddr(vt_VisitNodeAlpha), r1, holder_node(r0), 1, sp)); }

// (root, alpha): the alpha byte into every mesh's colour
GUEST_FN(f_00058d2c) {
    const float alpha = asf(r1);
    u32 a;
    if (alpha < 0.0f)
        a = 0;
    else if (alpha > ALPHA_UPPER)
        a = 0xFF000000u;
    else
        a = u32(arm_f2iz(alpha * ALPHA_SCALE)) << 24;
    return ret(visit(gaddr(vt_VisitMeshAlpha), a, r0, 1, sp));
}

// (root, colour, skeleton flag, byte) and the same below a holder's node
GUEST_FN(f_00058c84) {
    TintVisitor v{gaddr(vt_VisitTint), r1, u8(r3), {}};
    return ret(u32(run_search(gaddr(&v), r0, r2, sp)));
}
GUEST_FN(f_00059890) {
    TintVisitor v{gaddr(vt_VisitTint), r1, u8(r3), {}};
    return ret(u32(run_search(gaddr(&v), holder_node(r0), r2, sp)));
}

// (root, pointer to a counted render object)
GUEST_FN(f_000598cc) {
    const u32 render = r1 ? ref<u32>(r1) : 0;
    scene::add_ref(render, sp);
    const u32 result = visit(gaddr(vt_VisitDrawTextures), render, r0, 1, sp);
    scene::release(render, sp);
    return ret(result);
}

// (root): private appearance copies; answers the result of destroying the map
GUEST_FN(f_00059548) {
    CopyPredicate p{gaddr(vt_CopyAppearances), {}};
    otab::init(p.copies);
    run_search(gaddr(&p), r0, 1, sp);
    return f_00059474(gaddr(&p), 0, 0, 0, sp);
}
GUEST_FN(f_000595d4) { return f_00059548(holder_node(r0), 0, 0, 0, sp); }

// ---- single objects ----

// (holder, appearance name, image name): the named appearance's texture 0 shows the named image
GUEST_FN(f_000597a0) {
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    u32 image = 0;
    f_00061a9c(gaddr(&image), registry, r2, 0, sp);
    const u32 a = scenegraph::find_named(gaddr(vt_FindNamedAppearance), r1, holder_node(r0), 1, sp);
    if (a) {
        const u32 texture = lo32(f_00360810(a, 0, 0, 0, sp));
        if (texture) f_0036b208(texture, image, 0, 0, sp);
    }
    scene::release(image, sp);
    return ret(r0);
}

// (submesh, image): texture 0 of the submesh's appearance shows the image
GUEST_FN(f_00058ef4) {
    const u32 a = ref<Submesh>(r0).appearance;
    if (!a || !scenegraph::is_class(a, CLASS_APPEARANCE, sp)) return ret(r0);
    const u32 texture = lo32(f_00360810(a, 0, 0, 0, sp));
    if (texture) f_0036b208(texture, r1, 0, 0, sp);
    return ret(r0);
}

// (mesh, a, b, c, d): the quad's texture rectangle in texture-coordinate set 0
GUEST_FN(f_00058848) {
    const float a = asf(r1), b = asf(r2), c = asf(r3), d = asf(stack_arg(sp, 0));
    const u32 vb = lo32(f_00365b64(r0, 0, 0, 0, sp));
    if (!vb) return ret(r0);
    const u32 coords = lo32(f_0036e22c(vb, 0, 0, 0, sp));
    if (!coords) return ret(r0);
    CountedArray values{};
    f_00057128(gaddr(&values), 8, 0, 0, sp);
    if (const u32 data = scene::counted_data(gaddr(&values))) {
        const float uv[8] = {c, b, a, b, a, d, c, d};
        for (int i = 0; i < 8; i++) ref<float>(data + 4 * i) = uv[i];
        f_0036dc6c(coords, 0, 4, gaddr(&values), sp);
    }
    f_000572bc(gaddr(&values), 0, 0, 0, sp);
    return ret(r0);
}
