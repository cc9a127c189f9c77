// Font handles: made from a UTF-16 font text and a size. The font text is resolved
// against the settings provider's base path and font directory and split at its separators into
// a fallback chain (this handle has the first entry, its fallback the second, and so on); each
// handle loads its font file into the font registry, learns the file's family, and keeps the
// best-matching face with a copy of its metrics.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/core/kernel_types.h"
#include "game/system/files/directory_types.h"
#include "game/text/text_internal.h"
#include "guest_data.h"
#include "guest_paths.h"
#include "host.h"
#include "outside_files.h"

using namespace textengine;

extern u32 vt_FontHandleControl[3];
extern u32 vt_CountBlock[3];

// Slots 10, 11 and 12 answer the ascent, the descent and the line height (metrics entries 4, 5
// and 8) as the 2D renderer's text layout reads them; the ascent and line height are host
// operations put into their slots on first use (font_handle_vtable). Slots 13 and 14 answer the
// glyph cache's page format (an alpha image: the handle draws one byte per pixel) and the blend
// mode of the glyphs (alpha blending).
GUEST_TABLE(vt_FontHandle, f_00388494, f_00388aa4, f_0038ad50, f_00388888, f_0038aa30, f_0038ad48, f_00388674,
            f_00388d44, f_0038875c, f_00388aec, 0, f_0038ad40, 0, f_00388308, f_00388310, f_00388430);

u32 font_alias_append(u32 key_text, u32 family_text, u32 sp);

namespace {

s32 g_next_handle_id;
// The set-up's diagnostic branch runs while this flag of the library image is set.
u8 g_handle_alias_diagnostic;
const char16_t k_diagnostic_path[] = u"";

FontHandle& handle(u32 h) { return ref<FontHandle>(h); }

constexpr u32 METRIC_ASCENT = 4, METRIC_LINE_HEIGHT = 8;
constexpr u32 STREAM_SIZE_SLOT = 8;
u64 handle_ascent(u32 r0, u32, u32, u32, u32) { return retf(handle(r0).metrics[METRIC_ASCENT]); }
u64 handle_line_height(u32 r0, u32, u32, u32, u32) { return retf(handle(r0).metrics[METRIC_LINE_HEIGHT]); }

// The handle's vtable with its host slots in place (handles are made on loader threads too).
u32 font_handle_vtable() {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    keep_stub(vt_FontHandle[10], "font_handle_ascent", handle_ascent);
    keep_stub(vt_FontHandle[12], "font_handle_line_height", handle_line_height);
    return gaddr(vt_FontHandle);
}
u32 provider(u32 sp) { return lo32(f_00348200(0, 0, 0, 0, sp)); }

// A WString on the stack, freed when it goes out of scope.
struct LocalWString {
    WString s{};
    u32 sp;
    explicit LocalWString(u32 sp_) : sp(sp_) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&s), 0, 0, 0, sp);
    }
    ~LocalWString() { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }
    u32 addr() { return gaddr(&s); }
    void append(u32 begin, u32 end) { f_00046f84(gaddr(&s), begin, end, 0, sp); }
    void append_text(u32 text) { append(text, text + 2 * u16len(text)); }
    u32 length() const { return (s.end - s.begin) / 2; }
};

// base path + D + S, base + S[z..] when D occurs at z > 0, base + S when z = 0.
// Without a settings provider there is no base path or font folder: the font text stands as given.
void resolve(LocalWString& out, u32 spec_begin, u32 spec_end, u32 sp) {
    const u32 p = provider(sp);
    if (!p) {
        out.append(spec_begin, spec_end);
        return;
    }
    const u32 base = lo32(vcall(p, 8, lo32(f_00373780(0, 0, 0, 0, sp)), 0, 0, sp));
    const u32 dir = lo32(vcall(p, 3, 0, 0, 0, sp));
    out.append_text(base);
    LocalWString spec(sp);
    spec.append(spec_begin, spec_end);
    const s32 z = s32(lo32(f_003884d4(spec.addr(), dir, u16len(dir), 0, sp)));
    if (z < 0) {
        out.append_text(dir);
        out.append(spec_begin, spec_end);
    } else {
        out.append(spec_begin + 2 * u32(z), spec_end);
    }
}

void construct(u32 h, u32 spec, u32 size, bool top_level, u32 sp);

void make_fallback_handle(SharedPtr& c, u32 path, u32 size, u32 sp) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    u32 obj = lo32(vcall(allocator, 3, sizeof(FontHandle), 0, 0, StackArgs(sp, {4, 0}).sp));
    if (obj) construct(obj, path, size, false, sp);
    SharedPtr fresh{};
    make_shared_handle(gaddr(&fresh), obj, gaddr(vt_FontHandleControl), sp);
    SharedPtr old = c;
    c = fresh;
    release_shared_ptr(gaddr(&old), sp);
}

// A chain's handle whose resolved path still holds a separator has it from the base path or the
// font folder (an entry of a list holds none): split again, every piece would be resolved under
// them once more, without end. It is set up on the path as one file instead, named once.
void report_separator_in_folders(const WString& path, u32 sp) {
    static std::mutex lock;
    static std::set<std::string> named;
    const std::string name = host_name_of(utf8_of(path.begin, sp));
    std::lock_guard<std::mutex> hold(lock);
    if (named.insert(name).second)
        std::fprintf(stderr,
                     "[FONT] font path %s: its folders' names hold a separator of font lists; "
                     "it is taken as one file\n",
                     name.c_str());
}

// The constructor's work. The default font text replaces a missing file only at the top
// level: the handles of a chain's later entries keep their own paths, so a default that lists
// several entries never leads back into itself.
void construct(u32 h, u32 spec, u32 size, bool top_level, u32 sp) {
    FontHandle& fh = handle(h);
    fh.vtable = font_handle_vtable();
    fh.fallback = 0;
    const u32 block = lo32(f_0027e8e8(16, 0, 0, 0, sp));
    if (block) {
        SharedControlBlock& b = ref<SharedControlBlock>(block);
        b.vtable = gaddr(vt_CountBlock);
        b.use_count = b.weak_count = 1;
        b.size = 16;
        b.flag = 0;
    }
    fh.fallbackCtrl = block;
    fh.id = s32(lo32(f_0038bf20(0, 0, 0, 0, sp)));
    std::memset(fh.metrics, 0, sizeof fh.metrics);
    fh.face = 0;

    const WString& s = ref<WString>(spec);
    LocalWString path(sp);
    resolve(path, s.begin, s.end, sp);
    // A missing file takes the settings' default font; without settings there is none to take.
    const u32 settings = provider(sp);
    if (top_level && settings && !lo32(f_00272ae4(path.s.begin, 0, 0, 0, sp))) {
        const u32 p = settings;
        LocalWString fallback(sp);
        fallback.append_text(lo32(vcall(p, 8, lo32(f_00373780(0, 0, 0, 0, sp)), 0, 0, sp)));
        fallback.append_text(lo32(vcall(p, 3, 0, 0, 0, sp)));
        fallback.append_text(lo32(vcall(p, 2, 0, 0, 0, sp)));
        f_000470b0(path.addr(), fallback.s.begin, fallback.s.end, 0, sp);
    }
    const u32 separators = u16len(gaddr(textlit::SPEC_SEPARATORS));
    if (s32(lo32(f_00388534(path.addr(), u32(-1), separators, 0, sp))) < 0) {
        f_003899dc(h, path.addr(), size, 0, sp);
        return;
    }
    if (!top_level) {
        report_separator_in_folders(path.s, sp);
        f_003899dc(h, path.addr(), size, 0, sp);
        return;
    }
    // Pieces between separators, first to last.
    std::vector<std::pair<u32, u32>> pieces;
    u32 start = path.s.begin;
    for (u32 u = path.s.begin; u <= path.s.end; u += 2) {
        const u16 c = u < path.s.end ? ref<u16>(u) : 0;
        bool sep = false;
        for (u32 k = 0; k < separators; k++) sep |= c == textlit::SPEC_SEPARATORS[k];
        if (sep || u == path.s.end) {
            pieces.push_back({start, u});
            start = u + 2;
        }
    }
    SharedPtr c{};
    for (size_t i = pieces.size(); i-- > 0;) {
        LocalWString v(sp);
        resolve(v, pieces[i].first, pieces[i].second, sp);
        if (i > 0) {
            SharedPtr f = c;
            if (f.ctrl) {
                ref<SharedControlBlock>(f.ctrl).use_count++;
                ref<SharedControlBlock>(f.ctrl).weak_count++;
            }
            make_fallback_handle(c, v.addr(), size, sp);
            if (f.obj && c.obj) vcall(c.obj, 15, gaddr(&f), 0, 0, sp);
            release_shared_ptr(gaddr(&f), sp);
        } else {
            f_003899dc(h, v.addr(), size, 0, sp);
            if (c.obj) f_00388430(h, gaddr(&c), 0, 0, sp);
        }
    }
    release_shared_ptr(gaddr(&c), sp);
}

// Has the engine's registry load a font file; answers the stream's last result and whether the
// file was open. A file that opens but holds no face the scaler can use is named: its texts
// are then drawn by another font of the registry.
u32 load_font_file(u32 engine, u32 path8, bool& opened, u32 sp) {
    opened = false;
    const u32 stream = lo32(f_0027e8e8(16, 0, 0, 0, sp));
    if (!stream) return 0;
    f_0028b3a4(stream, path8, 1, ref<TextEngine>(engine).allocator, sp);
    if (!(lo32(vcall(stream, 16, 0, 0, 0, sp)) & 0xFF)) return lo32(vcall(stream, 3, 0, 1, 0, sp));
    opened = true;
    vcall(stream, 2, 0, 1, 0, sp);
    // The description is filled in when a face of the file was registered or found registered.
    const FaceDescription none{};
    FaceDescription found{};
    f_003a6714(engine + offsetof(TextEngine, registry), stream, KIND_SCALER, gaddr(&found), sp);
    if (std::memcmp(&found, &none, sizeof found) == 0) {
        const bool empty = lo32(vcall(stream, STREAM_SIZE_SLOT, 0, 0, 0, sp)) == 0;
        cv_report_damaged_file(host_name_of(ptr<char>(path8)).c_str(), empty ? "empty" : "not-a-usable-font");
    }
    return lo32(vcall(stream, 3, 0, 2, 0, sp));
}

}  // namespace

// Constructor: 92-byte block, font text WString, size (float bits).
GUEST_FN(f_00389f50) {
    construct(r0, r1, r2, true, sp);
    return ret(r0);
}

// Set-up: handle, resolved path, size.
GUEST_FN(f_003899dc) {
    FontHandle& fh = handle(r0);
    const u32 engine = lo32(f_00371018(0, 0, 0, 0, sp));
    const u32 registry = lo32(f_00398cf0(1, 0, 0, 0, sp));
    if (!registry) return ret(0);
    if (g_handle_alias_diagnostic) {
        FaceDescription d[2];
        for (FaceDescription& x : d) {
            std::memset(&x, 0, sizeof x);
            x.size = x.weight = x.fourth = textlit::UNIT;
            x.textColour = 0xFFFFFFFFu;
            x.effectColour = 0xFF000000u;
            x.effectWord = -1;
        }
        vcall(registry, 10, gaddr(d), 2, 0, sp);
        font_alias_append(gaddr(k_diagnostic_path), gaddr(d[0].family), sp);
        g_handle_alias_diagnostic = 0;
    }
    // A file that could not be opened leaves the handle without a face: it then measures and
    // draws nothing rather than some other font's glyphs.
    bool opened = false;
    if (engine) {
        u32 text8[3] = {0, 0, 0};
        f_0034d9cc(gaddr(text8), r1, 0, 0, sp);
        load_font_file(engine, text8[0], opened, sp);
        if (text8[0]) f_0027e660(text8[0], 0, 0, 0, sp);
    }
    TextStyle style;
    f_00398a34(gaddr(&style), 0, 0, 0, sp);
    style.word548 = -1;
    // Without settings the size is taken as given.
    const u32 p = provider(sp);
    const float size = asf(r2);
    if (!p)
        style.size = size;
    else if (lo32(vcall(p, 10, 0, r2, 0, sp)) & 0xFF)
        style.size = 2.0f * size;
    else
        style.size = asf(lo32(vcall(p, 4, 0, 0, 0, sp))) * size;
    style.weight = textlit::HANDLE_WEIGHT;
    style.rendering = 1;
    if (const u32 family = lo32(f_0038923c(r0, r1, registry, 1, sp)))
        f_0038e7b4(gaddr(style.names[0]), ref<WString>(family).begin, 32, 0, sp);
    if (!opened) return ret(0);
    fh.face = lo32(vcall(registry, 7, gaddr(&style), 0, 0, StackArgs(sp, {0xFFFF, u32(-1), 0}).sp));
    if (fh.face) vcall(fh.face, 13, r0 + offsetof(FontHandle, metrics), 0, 0, sp);
    if (p && (lo32(vcall(p, 10, 0, 0, 0, sp)) & 0xFF)) {
        fh.metrics[8] = fh.metrics[8] * asf(lo32(vcall(p, 4, 0, 0, 0, sp))) + textlit::DOUBLE_SIZE_LINE_ADD;
        fh.metrics[4] = fh.metrics[4] * asf(lo32(vcall(p, 4, 0, 0, 0, sp)));
        fh.metrics[5] = fh.metrics[5] * asf(lo32(vcall(p, 4, 0, 0, 0, sp)));
    }
    return ret(0);
}

// Load a font file into the engine's registry: engine, 8-bit path.
GUEST_FN(f_0038c150) {
    bool opened;
    return ret(load_font_file(r0, r1, opened, sp));
}

// Set the fallback from a SharedPtr.
GUEST_FN(f_00388430) {
    FontHandle& fh = handle(r0);
    const SharedPtr& s = ref<SharedPtr>(r1);
    if (s.obj == fh.fallback) return ret(r0);
    if (s.ctrl) {
        ref<SharedControlBlock>(s.ctrl).use_count++;
        ref<SharedControlBlock>(s.ctrl).weak_count++;
    }
    SharedPtr old{fh.fallback, fh.fallbackCtrl};
    fh.fallback = s.obj;
    fh.fallbackCtrl = s.ctrl;
    release_shared_ptr(gaddr(&old), sp);
    return ret(r0);
}

// Next handle id.
GUEST_FN(f_0038bf20) { return ret(u32(++g_next_handle_id)); }

// Find a pattern in a WString: position, 0 for an empty pattern, -1 when absent.
GUEST_FN(f_003884d4) {
    const WString& s = ref<WString>(r0);
    const u32 n = (s.end - s.begin) / 2;
    if (r2 == 0) return ret(0);
    if (r2 > n) return ret(u32(-1));
    for (u32 i = 0; i + r2 <= n; i++)
        if (std::memcmp(ptr<void>(s.begin + 2 * i), ptr<void>(r1), 2 * r2) == 0) return ret(i);
    return ret(u32(-1));
}

// Last separator at or before a position: WString, start (-1: from the end), separator count.
GUEST_FN(f_00388534) {
    const WString& s = ref<WString>(r0);
    const u32 n = (s.end - s.begin) / 2;
    if (n == 0 || r2 == 0) return ret(u32(-1));
    u32 i = (s32(r1) < 0 || r1 >= n) ? n - 1 : r1;
    for (;; i--) {
        const u16 c = ref<u16>(s.begin + 2 * i);
        for (u32 k = 0; k < r2; k++)
            if (c == textlit::SPEC_SEPARATORS[k]) return ret(i);
        if (i == 0) break;
    }
    return ret(u32(-1));
}

// Destructor: the face and the fallback released.
GUEST_FN(f_00388494) {
    FontHandle& fh = handle(r0);
    fh.vtable = gaddr(vt_FontHandle);
    if (fh.face) vcall(fh.face, 4, 0, 0, 0, sp);
    SharedPtr old{fh.fallback, fh.fallbackCtrl};
    release_shared_ptr(gaddr(&old), sp);
    return ret(r0);
}
GUEST_FN(f_00388aa4) {
    f_00388494(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Accessors: metrics entries 5 and 6, and three addresses inside the handle.
GUEST_FN(f_0038ad40) { return ret(ref<u32>(r0 + 40)); }
GUEST_FN(f_0038ad48) { return ret(ref<u32>(r0 + 44)); }
GUEST_FN(f_0038ad50) { return ret(r0 + 8); }
GUEST_FN(f_0038ad58) { return ret(r0 + 12); }
GUEST_FN(f_0038ad60) { return ret(r0 + 24); }
