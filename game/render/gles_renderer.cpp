// The GL ES renderer object: construction and destruction, frame begin and end, background
// clears, the projection and model-view matrices, the GL texture records of images and the
// deferred deletion of their GL texture names.
#include <cstring>

#include "game/render/render3d_types.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/widget_layout.h"
#include "guest_data.h"

// The camera setter sits in slot 18 and the world's render in slot 25, where the states' draws,
// the 2D layers and the game world call them.
GUEST_TABLE(vt_GlesRenderer, f_00379898, f_00379a9c, f_0036f5d8, f_0036f5f4, f_00384934, f_00386658,
            f_00386c44, f_003854b8, f_00378724, f_00378660, f_00375cfc, f_003785bc, f_00385124, f_00377388,
            f_00385548, f_0037854c, f_00386c18, f_0038616c, f_00385308, f_00386e30, f_00376ef0, f_0037754c,
            f_00375d0c, f_00375d38, f_00375c18, f_00384a8c, f_00375cac, f_003783f8, f_0037b8b8, f_0037b830,
            f_00375ecc, f_00375fe0, f_00378808, f_00376180, f_00384930, f_0038493c, f_00378594);

// Names wait here until f_003759e4 deletes them through `device`. They sit at indices 1 to
// `count`, index 0 staying unused, so `count` is also the index of the newest name. The list is
// shared by the whole program and not held per renderer.
TextureReleaseList g_texture_release_list;

// The named action the renderer registers: forgets every GL texture (they are re-made on use).
static const char16_t kReloadTexturesAction[] = u"ReloadTextures";

namespace {

// The homogeneous scale of the per-draw position scale and bias matrix.
constexpr float HOMOGENEOUS_SCALE = 1.0f;
// 16.16 fixed-point one (the clear colour's alpha without a background colour).
constexpr u32 FIXED_ONE = 0x10000;

GlesRenderer& rr(u32 a) { return ref<GlesRenderer>(a); }

// An entry is 64 bytes, a matrix of 16 floats. The pointer goes stale when ensure_push_room
// replaces the block, so take it after that call.
float* stack_entry(GlesRenderer& r, s32 i) { return ptr<float>(r.model_view.entries + 64 * u32(i)); }

// Scales a byte to 16.16 fixed point, rounding down: 255 gives 65536, which is exactly one, and
// 128 gives 32896. Higher bits are masked off, so callers can pass a colour shifted but not
// masked. The largest product, 255 * 65536, fits in 32 bits.
u32 channel_fixed(u32 c) { return (c & 0xFF) * 65536u / 255u; }

// Makes room for one more entry above the top: the stack doubles instead of writing past its end.
bool ensure_push_room(GlesRenderer& r, u32 sp) {
    // With capacity 4 and top 3 the next entry would be index 4, so the stack grows to 8. With top
    // 2 there is still room.
    if (r.model_view.top + 1 < r.model_view.capacity) return true;
    const s32 cap = r.model_view.capacity * 2;
    const u32 grown = render::counted_alloc(u32(cap), 64, sp);
    if (!grown) return false;
    // The old entries are copied before their block is freed. When the allocation fails, the old
    // block, capacity and top are untouched and the caller skips its push.
    std::memcpy(ptr<void>(grown), ptr<void>(r.model_view.entries), 64 * u32(r.model_view.capacity));
    render::counted_free(r.model_view.entries, 64, sp);
    r.model_view.entries = grown;
    r.model_view.capacity = cap;
    return true;
}

// Makes the renderer's record of what GL holds match nothing, so that later draws set their state
// again instead of skipping it. It changes fields and issues no GL calls.
void forget_applied_state(GlesRenderer& r) {
    r.current_appearance = 0;
    r.current_vertex_buffer = 0;
    r.current_fog = r.current_compositing_mode = r.current_polygon_mode = STALE;
    // The second bound protects the per-unit arrays held inside the renderer, which have a fixed
    // size, unlike the two allocated for `unit_count` units.
    for (s32 i = 0; i < r.unit_count && i < s32(MAX_TEXTURE_UNITS); i++) {
        ref<u32>(r.current_textures + 4 * u32(i)) = STALE;
        ref<u32>(r.current_tex_coord_arrays + 4 * u32(i)) = 0;
        r.tex_coord_array_on[i] = r.texture_matrix_identity[i] = r.texture_matrix_plain[i] = 0;
        r.unit_texture_on[i] = 0;
        r.texture_matrix_appearance[i] = 0;
    }
    r.bone_indices = r.bone_weights = r.bone_state = 0;
}

// Takes a record out of the ring whose head lies inside the renderer. A neighbour may be that
// head, which is then written as if it were a record, so records_next and records_prev must line
// up with a record's next and prev. The record must be linked: its links are zero afterwards, so
// callers check its name first.
void unlink_record(GlTextureRecord& rec) {
    ref<GlTextureRecord>(rec.prev).next = rec.next;
    ref<GlTextureRecord>(rec.next).prev = rec.prev;
    rec.next = rec.prev = 0;
}

}  // namespace

// ---- helpers shared by the renderer's units ----

namespace render {

void dev_enable(u32 device, u32 cap, u32 sp) { dcall(device, dev::ENABLE, cap, 0, 0, sp); }
void dev_disable(u32 device, u32 cap, u32 sp) { dcall(device, dev::DISABLE, cap, 0, 0, sp); }

// Computes a x b for column-major matrices, where element [4 * c + r] is column c, row r. The
// product is built in a temporary, so `out` may be `a` or `b`; the per-draw matrix step relies on
// that.
void mat_mul(float* out, const float* a, const float* b) {
    float t[16];
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += a[4 * k + r] * b[4 * c + k];
            t[4 * c + r] = s;
        }
    std::memcpy(out, t, sizeof t);
}

// Makes a share with a control block but no object. If the block cannot be allocated, both fields
// are 0.
SharedPtr fresh_shared(u32 sp) {
    SharedPtr p{0, 0};
    if (u32 block = scene::global_new(sizeof(SharedControlBlock), sp)) {
        ref<SharedControlBlock>(block) = {0, 1, 1, 16, 0, 0};
        p.ctrl = block;
    }
    return p;
}

// Attaches the object even when no control block could be made, so `ctrl` may be 0 beside a
// non-null `obj`.
SharedPtr owning_shared(u32 obj, u32 sp) {
    SharedPtr p = fresh_shared(sp);
    p.obj = obj;
    return p;
}

void shared_assign(SharedPtr& field, const SharedPtr& src, u32 sp) {
    // Just the objects are compared: assigning the same object, or null over null, leaves the
    // field with the control block it already has.
    if (field.obj == src.obj) return;
    // The old share is released last, so the field already holds the new one if that release
    // destroys something that looks at it.
    SharedPtr old = field;
    shared_copy(field, src);
    shared_release(old, sp);
}

// Allocates a zeroed array with its element count in the four bytes before the data. Four entries
// of 64 bytes take 4 + 256 = 260 bytes, and the caller gets the address 4 bytes in. Such a pointer
// has to go back through counted_free.
u32 counted_alloc(u32 count, u32 element_size, u32 sp) {
    const u32 block =
        gallocator_aligned(scene::default_allocator(sp), 4 + count * element_size, 0, 0, 4, 0, sp);
    if (!block) return 0;
    ref<u32>(block) = count;
    std::memset(ptr<void>(block + 4), 0, count * element_size);
    return block + 4;
}

// Steps back to the stored count to rebuild the block's address and size, so `element_size` must
// be the one used at allocation. Null is accepted and ignored.
void counted_free(u32 data, u32 element_size, u32 sp) {
    if (!data) return;
    gallocator_free(scene::default_allocator(sp), data - 4, 4 + ref<u32>(data - 4) * element_size, sp);
}

// A full list is drained first (through its device), so no pending name is ever written past the
// array; without a device the name cannot be deleted and is dropped.
void queue_texture_name(u32 name, u32 sp) {
    TextureReleaseList& l = g_texture_release_list;
    if (l.count >= s32(RELEASE_LIST_NAMES)) {
        if (!l.device) return;
        f_003759e4(0, 0, 0, 0, sp);
        if (l.count >= s32(RELEASE_LIST_NAMES)) return;
    }
    // The count is raised before the store, so the first name lands at index 1, where the drain's
    // loop ends.
    l.count += 1;
    l.names[l.count] = name;
}

// Three arguments go in registers and six on a stack built here. The 0 after the height is the
// border, which GL ES requires to be zero.
void gl_tex_image_2d(u32 dev, u32 level, u32 ifmt, s32 w, s32 h, u32 fmt, u32 type, u32 data, u32 sp) {
    dcall(dev, dev::TEX_IMAGE_2D, gl::TEXTURE_2D, level, ifmt,
          StackArgs(sp, {u32(w), u32(h), 0, fmt, type, data}).sp);
}

}  // namespace render

// ---- deferred texture release list ----

GUEST_FN(f_003759c0) {
    render::queue_texture_name(r0, sp);
    return ret(0);
}

// drainTextureNames(): deletes the pending names, newest first; names queued while draining move
// to the front.
GUEST_FN(f_003759e4) {
    TextureReleaseList& l = g_texture_release_list;
    // The count is taken once, so names queued by the deletes below stay out of this pass.
    const s32 n = l.count;
    for (s32 i = n; i >= 1; i--) {
        u32 name = l.names[i];
        // The slot is emptied and the name kept in a local, whose address serves as the
        // one-element array the delete call reads. Without a device the name is simply discarded.
        l.names[i] = 0;
        if (name && l.device) render::dcall(l.device, dev::DELETE_TEXTURES, 1, gaddr(&name), 0, sp);
    }
    if (n <= s32(RELEASE_LIST_NAMES) - 1 && n > 0)
        std::memmove(&l.names[1], &l.names[n + 1], sizeof(u32) * (RELEASE_LIST_NAMES - u32(n)));
    // Subtracts instead of zeroing, to keep names that arrived meanwhile. If 3 were pending and
    // one was queued during the loop, it moved from index 4 to 1 and the count goes from 4 to 1.
    l.count -= n;
    return ret(0);
}

// ---- construction and destruction ----

namespace render {
// Every step of construction but the registration of the named action.
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp) {
    // The base part is built first and the clearing below starts just after it, so its fields
    // survive. The vtable is then replaced by this type's own.
    f_00385040(self, 0, 0, 0, sp);
    GlesRenderer& r = rr(self);
    std::memset(ptr<u8>(self) + sizeof(SceneRenderer), 0, sizeof(GlesRenderer) - sizeof(SceneRenderer));
    r.base.vtable = gaddr(vt_GlesRenderer);
    r.device = device;
    r.render_target = fresh_shared(sp);
    r.model_view.entries = counted_alloc(MODEL_VIEW_DEPTH, 64, sp);
    r.model_view.capacity = MODEL_VIEW_DEPTH;
    r.model_view.top = 0;
    // These need their own construction, which must follow the clearing or its results would be
    // wiped.
    for (auto& t : r.texture_transforms) f_0036b780(gaddr(&t), 0, 0, 0, sp);
    r.default_fog = 0;
    // STALE means the texture has not been made; the next frame begin creates it.
    r.white_texture = STALE;
    // Forces the count into 0 to MAX_TEXTURE_UNITS: -1 becomes 0 and anything too large becomes
    // the maximum. Loops elsewhere that index the fixed per-unit arrays by `unit_count` alone
    // depend on this.
    r.unit_count = s32(unit_count) < 0                        ? 0
                   : s32(unit_count) > s32(MAX_TEXTURE_UNITS) ? MAX_TEXTURE_UNITS
                                                              : s32(unit_count);
    r.colour_unit = -1;
    // An empty ring: the head points at itself both ways, which is also how the walks over the
    // records recognise the end.
    r.records_next = r.records_prev = self + offsetof(GlesRenderer, records_next);
    r.current_textures = counted_alloc(u32(r.unit_count), 4, sp);
    r.current_tex_coord_arrays = counted_alloc(u32(r.unit_count), 4, sp);
    const u32 appearance = scene::allocate_object(sizeof(Appearance), sp);
    if (appearance) {
        f_00360df8(appearance, 0, 0, 0, sp);
        // The renderer holds its own reference to the default appearance, which the destructor
        // gives back.
        scene::add_ref(appearance, sp);
    }
    r.default_appearance = appearance;
}
}  // namespace render

// construct(renderer, unitCount, device, ignored)
GUEST_FN(f_00379ab8) {
    render::construct_renderer(r0, r1, r2, sp);
    // The action: the renderer's reload operation as a bound member call, under its name.
    WString name{};
    wstring_from(name, kReloadTexturesAction, sp);
    // Slot 26 of the table is f_00375cac, bound here to this renderer as the object it acts on.
    CallbackHolder action{gaddr(vt_WidgetMemberCall) | CALLBACK_PLAIN, {vt_GlesRenderer[26], 0, r0}};
    f_003141a4(gaddr(&name), gaddr(&action), 0, 0, sp);
    wstring_free(name, sp);
    return ret(r0);
}

// Detaches the texture records first, then gives up what the renderer holds, and leaves the base
// part for last. Texture names are queued and not deleted here, so they wait for a later drain.
// The records themselves are not freed; they merely lose their link to the renderer.
GUEST_FN(f_00379898) {
    GlesRenderer& r = rr(r0);
    r.base.vtable = gaddr(vt_GlesRenderer);
    const u32 head = r0 + offsetof(GlesRenderer, records_next);
    for (u32 rec = r.records_next; rec && rec != head;) {
        GlTextureRecord& t = ref<GlTextureRecord>(rec);
        // Read before the record is unlinked, since unlinking zeroes its links and the walk would
        // stop there.
        const u32 next = t.next;
        if (t.name) {
            const u32 name = t.name;
            unlink_record(t);
            t.name = 0;
            render::queue_texture_name(name, sp);
        }
        // Cleared for records without a texture name too, so that none keeps the address of a
        // destroyed renderer.
        t.renderer = 0;
        rec = next;
    }
    render::counted_free(r.current_textures, 4, sp);
    render::counted_free(r.current_tex_coord_arrays, 4, sp);
    r.current_textures = r.current_tex_coord_arrays = 0;
    r.bone_state = 0;
    if (r.deformed_positions) scene::release(r.deformed_positions, sp);
    r.deformed_positions = 0;
    if (r.deform_scratch.begin) scene::global_delete(r.deform_scratch.begin, sp);
    r.deform_scratch = {0, 0, 0};
    for (auto& t : r.texture_transforms) f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    if (r.default_fog) scene::release(r.default_fog, sp);
    if (r.default_appearance) scene::release(r.default_appearance, sp);
    r.default_fog = r.default_appearance = 0;
    render::counted_free(r.model_view.entries, 64, sp);
    r.model_view.entries = 0;
    shared_release(r.render_target, sp);
    // Runs after this type's own members are gone, the reverse of the order in construct_renderer.
    f_00384bb4(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00379a9c) {
    f_00379898(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// ---- frames ----

// beginFrame(renderer, pointer to the target's SharedPtr)
GUEST_FN(f_00376ef0) {
    GlesRenderer& r = rr(r0);
    const u32 d = r.device;
    // Holds on the first frame and again after the reload action, which resets the field. The
    // texture is a single RGB texel, so GL reads three of the four bytes.
    if (r.white_texture == STALE) {
        render::dcall(d, dev::GEN_TEXTURES, 1, r0 + offsetof(GlesRenderer, white_texture), 0, sp);
        render::dcall(d, dev::BIND_TEXTURE, gl::TEXTURE_2D, r.white_texture, 0, sp);
        imp_glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, gl::LINEAR, 0, sp);
        imp_glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, gl::LINEAR, 0, sp);
        imp_glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, gl::REPEAT, 0, sp);
        imp_glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_WRAP_T, gl::REPEAT, 0, sp);
        static const u8 white[4] = {255, 255, 255, 0};
        render::gl_tex_image_2d(d, 0, gl::RGB, 1, 1, gl::RGB, gl::UNSIGNED_BYTE, gaddr(white), sp);
    }
    r.colour_unit = -1;
    r.colour_unit_on = 0;
    imp_glDisable(gl::LIGHTING, 0, 0, 0, sp);
    imp_glDisable(gl::LIGHT0, 0, 0, 0, sp);
    const SharedPtr& target = ref<SharedPtr>(r1);
    // The renderer keeps its own share of the target for the whole frame, so the caller may drop
    // its share meanwhile. f_0037754c gives this one up.
    render::shared_assign(r.render_target, target, sp);
    const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp));
    const bool fbo = provider && (lo32(vcall(provider, 9, 0, 0, 0, sp)) & 0xFF) != 0;
    const u32 t = r.render_target.obj;
    // Without a target, name 0 is bound. When the provider is missing or its answer has a zero low
    // byte, the binding is left alone.
    if (fbo)
        render::dcall(d, dev::BIND_FRAMEBUFFER, gl::FRAMEBUFFER, t ? ref<RenderTarget>(t).framebuffer : 0, 0,
                      sp);
    s32 w, h;
    // A target supplies its own size; otherwise the two calls below supply the width and the
    // height.
    if (t) {
        w = ref<RenderTarget>(t).width;
        h = ref<RenderTarget>(t).height;
    } else {
        w = s32(lo32(f_00370f5c(0, 0, 0, 0, sp)));
        h = s32(lo32(f_00370f0c(0, 0, 0, 0, sp)));
    }
    render::dcall(d, dev::VIEWPORT, 0, 0, u32(w), StackArgs(sp, {u32(h)}).sp);
    render::dev_enable(d, gl::COLOR_MATERIAL, sp);
    render::dcall(d, dev::SHADE_MODEL, gl::SMOOTH, 0, 0, sp);
    // Has to come before the frame's draws, which would otherwise compare against what the last
    // frame applied.
    forget_applied_state(r);
    render::dev_enable(d, gl::DEPTH_TEST, sp);
    // LEQUAL lets a fragment at the same depth pass, so geometry drawn again at equal depth is not
    // rejected.
    imp_glDepthFunc(gl::LEQUAL, 0, 0, 0, sp);
    render::dcall(d, dev::DEPTH_MASK, 1, 0, 0, sp);
    render::dev_disable(d, gl::LIGHTING, sp);
    render::dev_disable(d, gl::FOG, sp);
    render::dcall(d, dev::DISABLE_CLIENT_STATE, gl::NORMAL_ARRAY, 0, 0, sp);
    render::dcall(d, dev::DISABLE_CLIENT_STATE, gl::COLOR_ARRAY, 0, 0, sp);
    render::dcall(d, dev::ENABLE_CLIENT_STATE, gl::VERTEX_ARRAY, 0, 0, sp);
    imp_glMatrixMode(gl::PROJECTION, 0, 0, 0, sp);
    imp_glLoadIdentity(0, 0, 0, 0, sp);
    // Deletes the names queued since the last drain, before this frame draws anything.
    f_003759e4(0, 0, 0, 0, sp);
    return ret(0);
}

// Ends the frame by giving up the share of the render target and switching texturing off on the
// units.
GUEST_FN(f_0037754c) {
    GlesRenderer& r = rr(r0);
    f_00376b18(r0, 0, 0, 0, sp);
    render::dev_disable(r.device, gl::COLOR_MATERIAL, sp);
    if (r.render_target.obj) {
        // A plain copy takes over the reference without counting it. The field gets an empty share
        // before the old one is released, so it does not refer to a target being destroyed.
        SharedPtr old = r.render_target;
        r.render_target = render::fresh_shared(sp);
        shared_release(old, sp);
    }
    for (s32 i = 0; i < r.unit_count; i++) {
        // GL keeps the TEXTURE_2D switch per unit, so each unit is made active before it is
        // switched off. The last unit stays active: with two units that is TEXTURE1.
        render::dcall(r.device, dev::ACTIVE_TEXTURE, gl::TEXTURE0 + u32(i), 0, 0, sp);
        imp_glDisable(gl::TEXTURE_2D, 0, 0, 0, sp);
    }
    return ret(0);
}

// clearBackground(renderer, background or null)
GUEST_FN(f_00377388) {
    GlesRenderer& r = rr(r0);
    const u32 fog = r.default_fog;
    u32 mask;
    if (!r1) {
        // With no background both buffers are cleared, to the fog's colour if there is one and
        // otherwise to black, with alpha one.
        const u32 c = fog ? ref<Fog>(fog).colour : 0;
        imp_glClearColorx(channel_fixed(c >> 16), channel_fixed(c >> 8), channel_fixed(c), FIXED_ONE, sp);
        mask = gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT;
    } else {
        const Background& b = ref<Background>(r1);
        if (b.colour_clear) {
            // The fog's colour takes the place of the background's, alpha included. Colours are
            // packed alpha, red, green, blue from the top byte down: 0xFF800000 clears to red
            // 32896 and alpha 65536.
            const u32 c = fog ? ref<Fog>(fog).colour : b.colour;
            imp_glClearColorx(channel_fixed(c >> 16), channel_fixed(c >> 8), channel_fixed(c),
                              channel_fixed(c >> 24), sp);
            mask = gl::COLOR_BUFFER_BIT | (b.depth_clear ? gl::DEPTH_BUFFER_BIT : 0);
        } else if (b.depth_clear) {
            mask = gl::DEPTH_BUFFER_BIT;
        } else {
            // A background that clears neither buffer leaves GL untouched, masks included.
            return ret(0);
        }
    }
    // glClear obeys the write masks, so both are opened first; a mask left closed by an earlier
    // draw would keep old contents. They stay open afterwards.
    render::dcall(r.device, dev::DEPTH_MASK, 1, 0, 0, sp);
    render::dcall(r.device, dev::COLOR_MASK, 1, 1, 0, sp);
    imp_glClear(mask, 0, 0, 0, sp);
    return ret(0);
}

// ---- matrices ----

// applyCameraMatrices(renderer, projection, view)
GUEST_FN(f_00378724) {
    GlesRenderer& r = rr(r0);
    float p[16];
    // The orientation matrix stands on the left, so it acts on the result of the projection.
    render::mat_mul(p, r.base.orientation_matrix, ptr<float>(r1));
    imp_glMatrixMode(gl::PROJECTION, 0, 0, 0, sp);
    imp_glLoadMatrixf(gaddr(p), 0, 0, 0, sp);
    // Puts the view matrix at the bottom of the stack and discards pushes left over. Nothing is
    // loaded into GL's model-view matrix here; f_00376da8 does that per draw.
    r.model_view.top = 0;
    std::memcpy(stack_entry(r, 0), ptr<float>(r2), 64);
    return ret(0);
}

// pushModelTransform(renderer, world): entry[top + 1] = entry[top] x world
GUEST_FN(f_00378660) {
    GlesRenderer& r = rr(r0);
    // Comes before the entries are addressed, because growing moves the stack. If there is no room
    // the push is skipped and the top stays as it was.
    if (!ensure_push_room(r, sp)) return ret(0);
    render::mat_mul(stack_entry(r, r.model_view.top + 1), stack_entry(r, r.model_view.top), ptr<float>(r1));
    r.model_view.top += 1;
    return ret(0);
}

// loadModelTransform(renderer, matrix): entry[top + 1] = matrix
GUEST_FN(f_003785bc) {
    GlesRenderer& r = rr(r0);
    if (!ensure_push_room(r, sp)) return ret(0);
    // Replaces instead of multiplying: the view matrix is not applied, so the given matrix must
    // already include it if it is wanted. A pop brings back the entry below.
    std::memcpy(stack_entry(r, r.model_view.top + 1), ptr<float>(r1), 64);
    r.model_view.top += 1;
    return ret(0);
}

// popModelTransform(renderer): the view matrix at entry 0 is never popped.
GUEST_FN(f_00375cfc) {
    GlesRenderer& r = rr(r0);
    if (r.model_view.top > 0) r.model_view.top -= 1;
    return ret(0);
}

// Per draw: entry[top] x the positions' scale and bias, loaded as the model-view matrix.
GUEST_FN(f_00376da8) {
    GlesRenderer& r = rr(r0);
    float* m = stack_entry(r, r.model_view.top);
    // A deformed draw, or one without positions, uses the top entry as it is.
    if (!r.deformed_draw && r1) {
        // Starts as scale 1 and bias 0, which leaves positions unchanged if the call fills in
        // nothing.
        float sb[4] = {1, 0, 0, 0};
        f_0036e1fc(r1, gaddr(sb), 0, 0, sp);
        float s[16] = {};
        s[0] = s[5] = s[10] = sb[0];
        s[15] = HOMOGENEOUS_SCALE;
        s[12] = sb[1];
        s[13] = sb[2];
        s[14] = sb[3];
        // Scales first and then adds the bias: with scale 2 and bias (1, 0, 0), the position (3,
        // 0, 0) becomes (7, 0, 0). The product overwrites the top entry, which keeps the scale and
        // bias until it is popped or rewritten.
        render::mat_mul(m, m, s);
    }
    imp_glMatrixMode(gl::MODELVIEW, 0, 0, 0, sp);
    imp_glLoadMatrixf(gaddr(m), 0, 0, 0, sp);
    return ret(0);
}

// ---- small operations ----

GUEST_FN(f_00375d0c) {
    // The height is still on the caller's stack, so `sp` is handed on unchanged.
    render::dcall(rr(r0).device, dev::VIEWPORT, r1, r2, r3, sp);
    return ret(0);
}
// getViewport(renderer, &x, &y, &width; &height on the stack)
GUEST_FN(f_00375d38) {
    s32 v[4] = {};
    // Asks the device into a local array of four and then spreads the values, since the caller's
    // four destinations need not be adjacent.
    render::dcall(rr(r0).device, dev::GET_INTEGERV, gl::VIEWPORT, gaddr(v), 0, sp);
    ref<s32>(r1) = v[0];
    ref<s32>(r2) = v[1];
    ref<s32>(r3) = v[2];
    ref<s32>(stack_arg(sp, 0)) = v[3];
    return ret(0);
}
// getRenderTarget(out, renderer): a share of the frame's target.
GUEST_FN(f_00375c18) {
    shared_copy(ref<SharedPtr>(r0), rr(r1).render_target);
    return ret(r0);
}
GUEST_FN(f_0037854c) {
    GlesRenderer& r = rr(r0);
    // Setting the fog already in place changes nothing, so its reference is left alone. This fog
    // also decides the colour clearBackground uses.
    if (r1 == r.default_fog) return ret(0);
    scene::counted_store(r.default_fog, r1, sp);
    return ret(0);
}

// Forgets less than the frame begin does: the texture coordinate arrays, the per-unit switches,
// the identity marks and the bone fields keep their values. The loop needs no second bound, as
// construction limits `unit_count`.
GUEST_FN(f_00375ecc) {
    GlesRenderer& r = rr(r0);
    r.current_polygon_mode = STALE;
    r.current_appearance = 0;
    r.current_vertex_buffer = 0;
    r.current_fog = STALE;
    r.current_compositing_mode = STALE;
    for (s32 i = 0; i < r.unit_count; i++) {
        r.texture_matrix_plain[i] = 0;
        r.texture_matrix_appearance[i] = 0;
        ref<u32>(r.current_textures + 4 * u32(i)) = 0;
    }
    return ret(0);
}

// ---- texture records ----

GUEST_FN(f_00378594) {
    GlTextureRecord& rec = ref<GlTextureRecord>(r1);
    // A record without a name is treated as already released. This makes a second call harmless,
    // where unlinking again would follow zero links.
    if (!rec.name) return ret(0);
    const u32 name = rec.name;
    unlink_record(rec);
    rec.name = 0;
    render::queue_texture_name(name, sp);
    return ret(0);
}

// Releases the textures of this renderer's records through the virtual slot and cuts each record's
// tie to the renderer. The action registered at construction calls this.
GUEST_FN(f_00375cac) {
    GlesRenderer& r = rr(r0);
    const u32 head = r0 + offsetof(GlesRenderer, records_next);
    for (u32 rec = r.records_next; rec && rec != head;) {
        // Fetched before the release, which may unlink the record and zero its links.
        const u32 next = ref<GlTextureRecord>(rec).next;
        vcall(r0, rslot::RELEASE_TEXTURE, rec, 0, 0, sp);
        ref<GlTextureRecord>(rec).renderer = 0;
        rec = next;
    }
    // Makes the next frame begin create a new white texture.
    r.white_texture = STALE;
    return ret(0);
}
