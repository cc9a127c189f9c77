// The GL glyph atlas (the text engine's): pages kept as RGBA buffers with one GL texture each,
// mapped for writing under the atlas lock and uploaded whole when unmapped; plus the page stores
// of the memory atlas. GL work runs only on the atlas's GL thread (the thread that gave it its GL
// interface, or that did its first GL work): uploads and texture deletions asked for on other
// threads wait in a side record until that thread next uses the atlas. An upload puts back the
// GL state it changes.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "game/text/glyph_atlas.h"
#include "threads.h"

using namespace textengine;

namespace {

// GlInterface slots.
constexpr u32 GL_BIND_TEXTURE = 43, GL_BLEND_FUNC = 44, GL_DELETE_TEXTURES = 63, GL_DISABLE = 67,
              GL_ENABLE = 71, GL_GEN_TEXTURES = 80, GL_GET_INTEGER = 86, GL_IS_ENABLED = 97,
              GL_TEX_IMAGE_2D = 137;
constexpr u32 CULL_FACE = 0x0B44, BLEND = 0x0BE2, DEPTH_TEST = 0x0B71, TEXTURE_2D = 0x0DE1,
              BLEND_SRC = 0x0BE1, BLEND_DST = 0x0BE0, TEXTURE_BINDING_2D = 0x8069, SRC_ALPHA = 0x0302,
              ONE_MINUS_SRC_ALPHA = 0x0303, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401;

// The name the page buffers are allocated under.
const char PAGE_BUFFER_NAME[] = "GlyphAtlasPage";

GlGlyphAtlas& gla(u32 a) { return ref<GlGlyphAtlas>(a); }

// ---- the GL thread and the work left for it ----

struct GlSide {
    u32 interface = 0;  // the GL interface the thread was bound with
    u32 thread = 0;
    std::vector<u32> uploads;   // pages unmapped on other threads
    std::vector<u32> textures;  // texture names to delete
};
std::mutex g_side_mutex;
std::map<u32, GlSide> g_sides;
std::atomic<int> g_pending{0};

void bind_thread(u32 atlas) {
    std::lock_guard<std::mutex> g(g_side_mutex);
    GlSide& s = g_sides[atlas];
    s.interface = gla(atlas).gl;
    s.thread = guest_thread_self();
}

// Whether the calling thread may do the atlas's GL work; an atlas seen with a new GL interface
// binds to the calling thread.
bool on_gl_thread(u32 atlas) {
    std::lock_guard<std::mutex> g(g_side_mutex);
    GlSide& s = g_sides[atlas];
    if (s.interface != gla(atlas).gl || !s.thread) {
        s.interface = gla(atlas).gl;
        s.thread = guest_thread_self();
    }
    return s.thread == guest_thread_self();
}

void defer_upload(u32 atlas, u32 page) {
    std::lock_guard<std::mutex> g(g_side_mutex);
    auto& u = g_sides[atlas].uploads;
    if (std::find(u.begin(), u.end(), page) == u.end()) {
        u.push_back(page);
        g_pending++;
    }
}

void defer_texture_deletion(u32 atlas, u32 texture) {
    std::lock_guard<std::mutex> g(g_side_mutex);
    g_sides[atlas].textures.push_back(texture);
    g_pending++;
}

void forget_upload(u32 atlas, u32 page) {
    std::lock_guard<std::mutex> g(g_side_mutex);
    auto it = g_sides.find(atlas);
    if (it == g_sides.end()) return;
    auto& u = it->second.uploads;
    const auto n = std::erase(u, page);
    g_pending -= int(n);
}

void forget_atlas(u32 atlas) {
    std::lock_guard<std::mutex> g(g_side_mutex);
    auto it = g_sides.find(atlas);
    if (it == g_sides.end()) return;
    g_pending -= int(it->second.uploads.size() + it->second.textures.size());
    g_sides.erase(it);
}

// ---- GL calls ----

u32 gl_int(u32 gl, u32 name, u32 sp) {
    s32 v = 0;
    vcall(gl, GL_GET_INTEGER, name, gaddr(&v), 0, sp);
    return u32(v);
}
bool gl_enabled(u32 gl, u32 cap, u32 sp) {
    return (lo32(vcall(gl, GL_IS_ENABLED, cap, 0, 0, sp)) & 0xFF) != 0;
}

u32 gen_texture(u32 gl, u32 sp) {
    u32 name = 0;
    vcall(gl, GL_GEN_TEXTURES, 1, gaddr(&name), 0, sp);
    return name;
}

// Uploads a whole page as RGBA bytes, leaving culling, depth testing, blending, the blend
// function, 2D texturing and the bound texture as they were.
void upload_page(u32 atlas, u32 page, u32 sp) {
    const u32 gl = gla(atlas).gl;
    const AtlasPage& p = ref<AtlasPage>(page);
    GlPageStore& store = ref<GlPageStore>(p.store);
    if (!store.texture) store.texture = gen_texture(gl, sp);
    const bool cull = gl_enabled(gl, CULL_FACE, sp), blend = gl_enabled(gl, BLEND, sp),
               depth = gl_enabled(gl, DEPTH_TEST, sp);
    const u32 src = gl_int(gl, BLEND_SRC, sp), dst = gl_int(gl, BLEND_DST, sp);
    const bool texturing = gl_enabled(gl, TEXTURE_2D, sp);
    const u32 bound = gl_int(gl, TEXTURE_BINDING_2D, sp);
    vcall(gl, GL_DISABLE, CULL_FACE, 0, 0, sp);
    vcall(gl, GL_DISABLE, DEPTH_TEST, 0, 0, sp);
    vcall(gl, GL_ENABLE, TEXTURE_2D, 0, 0, sp);
    vcall(gl, GL_ENABLE, BLEND, 0, 0, sp);
    vcall(gl, GL_BLEND_FUNC, SRC_ALPHA, ONE_MINUS_SRC_ALPHA, 0, sp);
    vcall(gl, GL_BIND_TEXTURE, TEXTURE_2D, store.texture, 0, sp);
    const u32 size = u32(p.size);
    vcall(gl, GL_TEX_IMAGE_2D, TEXTURE_2D, 0, RGBA,
          StackArgs(sp, {size, size, 0, RGBA, UNSIGNED_BYTE, store.pixels}).sp);
    vcall(gl, GL_BIND_TEXTURE, TEXTURE_2D, bound, 0, sp);
    if (!texturing) vcall(gl, GL_DISABLE, TEXTURE_2D, 0, 0, sp);
    if (cull) vcall(gl, GL_ENABLE, CULL_FACE, 0, 0, sp);
    if (depth) vcall(gl, GL_ENABLE, DEPTH_TEST, 0, 0, sp);
    if (!blend) vcall(gl, GL_DISABLE, BLEND, 0, 0, sp);
    vcall(gl, GL_BLEND_FUNC, src, dst, 0, sp);
}

void delete_texture(u32 gl, u32 name, u32 sp) {
    if (name) vcall(gl, GL_DELETE_TEXTURES, 1, gaddr(&name), 0, sp);
}

}  // namespace

void textengine::gl_atlas_flush(u32 atlas, u32 sp) {
    if (g_pending.load() == 0) return;
    std::vector<u32> uploads, textures;
    {
        std::lock_guard<std::mutex> g(g_side_mutex);
        auto it = g_sides.find(atlas);
        if (it == g_sides.end() || it->second.thread != guest_thread_self()) return;
        uploads.swap(it->second.uploads);
        textures.swap(it->second.textures);
        g_pending -= int(uploads.size() + textures.size());
    }
    const u32 gl = gla(atlas).gl;
    if (!gl) return;
    for (u32 t : textures) delete_texture(gl, t, sp);
    for (u32 page : uploads)
        if (ref<AtlasPage>(page).store) upload_page(atlas, page, sp);
}

// Constructor: atlas, Allocator or 0.
GUEST_FN(f_0038cc58) {
    f_00393b2c(r0, r1, 0, 0, sp);
    GlGlyphAtlas& a = gla(r0);
    a.base.vtable = gaddr(vt_GlGlyphAtlas);
    a.gl = a.glWord = 0;
    a.storeFormat = PIXELS_ALPHA_LOW;
    return ret(r0);
}

// Destructor, and its deleting form.
GUEST_FN(f_0038c900) {
    gla(r0).base.vtable = gaddr(vt_GlGlyphAtlas);
    f_0039814c(r0, 0, 0, 0, sp);
    forget_atlas(r0);
    return ret(r0);
}
GUEST_FN(f_0038cc94) {
    f_0038c900(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The GL interface pages are uploaded through (the calling thread becomes the GL thread), the
// second target word, the pixel format of new page stores.
GUEST_FN(f_0038c780) {
    gla(r0).gl = r1;
    gla(r0).glWord = 0;
    if (r1) bind_thread(r0);
    return ret(r0);
}
GUEST_FN(f_0038c790) {
    gla(r0).glWord = r1;
    gla(r0).gl = 0;
    return ret(r0);
}
GUEST_FN(f_0038c850) {
    gla(r0).storeFormat = s32(r1);
    return ret(r0);
}

// Create a page store: an RGBA buffer of the page's size and a texture name. Answers the
// {buffer, texture} record, or 0 when memory is short.
GUEST_FN(f_0038c7a0) {
    GlGlyphAtlas& a = gla(r0);
    AtlasPage& p = ref<AtlasPage>(r1);
    p.format = a.storeFormat;
    if (p.size <= 0 || u64(p.size) * u64(p.size) * 4 > 0x7FFFFFFFu) return ret(0);
    const u32 bytes = u32(p.size) * u32(p.size) * 4;
    const u32 buffer = alloc(a.base.allocator, bytes, gaddr(PAGE_BUFFER_NAME), sp);
    if (!buffer) return ret(0);
    const u32 record = alloc(a.base.allocator, sizeof(GlPageStore), gaddr(PAGE_BUFFER_NAME), sp);
    if (!record) {
        release_block(a.base.allocator, buffer, bytes, sp);
        return ret(0);
    }
    u32 texture = 0;
    if (a.gl && on_gl_thread(r0)) texture = gen_texture(a.gl, sp);
    ref<GlPageStore>(record) = {buffer, texture};
    return ret(record);
}

// Destroy a page store: its texture (deleted on the GL thread), its buffer and its record.
GUEST_FN(f_0038c858) {
    GlGlyphAtlas& a = gla(r0);
    AtlasPage& p = ref<AtlasPage>(r1);
    if (!p.store) return ret(1);
    const GlPageStore store = ref<GlPageStore>(p.store);
    forget_upload(r0, r1);
    if (a.gl && store.texture) {
        if (on_gl_thread(r0))
            delete_texture(a.gl, store.texture, sp);
        else
            defer_texture_deletion(r0, store.texture);
    }
    release_block(a.base.allocator, store.pixels, u32(p.size) * u32(p.size) * 4, sp);
    release_block(a.base.allocator, p.store, sizeof(GlPageStore), sp);
    p.store = 0;
    p.pixels = 0;
    return ret(1);
}

// Map a page for writing: the atlas lock stays held by this thread until the page is unmapped.
// Answers 0 when the page is mapped already.
GUEST_FN(f_0038cbfc) {
    const u32 lock_addr = r0 + offsetof(GlyphAtlas, lock);
    lock(lock_addr, sp);
    gl_atlas_flush(r0, sp);
    AtlasPage& p = ref<AtlasPage>(r1);
    if (p.pixels || !p.store) {
        unlock(lock_addr, sp);
        return ret(0);
    }
    p.pitch = p.size * 4;
    p.pixels = ref<GlPageStore>(p.store).pixels;
    return ret(1);
}

// Unmap a page: upload it (now on the GL thread, else when that thread next uses the atlas) and
// give back the lock the map kept. Answers 0 when the page was not mapped.
GUEST_FN(f_0038c928) {
    const u32 lock_addr = r0 + offsetof(GlyphAtlas, lock);
    lock(lock_addr, sp);
    AtlasPage& p = ref<AtlasPage>(r1);
    if (!p.pixels) {
        unlock(lock_addr, sp);
        return ret(0);
    }
    if (gla(r0).gl) {
        if (on_gl_thread(r0)) {
            gl_atlas_flush(r0, sp);
            upload_page(r0, r1, sp);
        } else {
            defer_upload(r0, r1);
        }
    }
    p.pixels = 0;
    unlock(lock_addr, sp);
    unlock(lock_addr, sp);
    return ret(1);
}

// Memory atlas page store: a buffer of size x size pixels of the atlas's format (+256); the page
// stays mapped on it. Block pages get a pitch of one row of 4x4 blocks.
GUEST_FN(f_0038d228) {
    const GlyphAtlas& a = ref<GlyphAtlas>(r0);
    const s32 format = ref<s32>(r0 + sizeof(GlyphAtlas));
    AtlasPage& p = ref<AtlasPage>(r1);
    if (p.size <= 0 || u64(p.size) * u64(p.size) * 4 > 0x7FFFFFFFu) return ret(0);
    const u32 bpp = (format == PIXELS_ALPHA_HIGH || format == PIXELS_ALPHA_LOW) ? 4 : 1;
    const u32 buffer = alloc(a.allocator, u32(p.size) * u32(p.size) * bpp, sp);
    if (!buffer) return ret(0);
    p.pixels = buffer;
    p.format = format;
    p.pitch = format == PIXELS_BC2 ? 4 * p.size : s32(bpp) * p.size;
    return ret(buffer);
}
GUEST_FN(f_0038d294) {
    const GlyphAtlas& a = ref<GlyphAtlas>(r0);
    AtlasPage& p = ref<AtlasPage>(r1);
    if (p.store) {
        const u32 bpp = (p.format == PIXELS_ALPHA_HIGH || p.format == PIXELS_ALPHA_LOW) ? 4 : 1;
        release_block(a.allocator, p.store, u32(p.size) * u32(p.size) * bpp, sp);
    }
    p.store = 0;
    p.pixels = 0;
    return ret(1);
}
