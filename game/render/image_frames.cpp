// Image frame definitions: the named rectangles of the images of an M3G file, read from the data
// document in user parameter 500 of the file's first object into an ImageFrameSet (frame name to
// ImageFrame; the first definition of a name wins).
//
// The definitions are outside input: a texture index outside the file's images or a divisor below
// 1 makes the definition be skipped (traced), never read out of bounds or divided by zero.
#include <cstring>
#include <string>
#include <vector>

#include "game/docs/types.h"
#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

extern u32 vt_ImageFrameSet[];
extern u32 vt_ImageFrameBlock[];

GUEST_TABLE(vt_ImageFrameSet, f_0035a644, f_0035a85c);
GUEST_TABLE(vt_ImageFrameBlock, f_003493a8, f_0034b620, f_0035a8f0);

namespace {

// Key texts of the definitions document and the default name.
constexpr char16_t kListKey[] = u"frames";
constexpr char16_t kNameKey[] = u"name";
constexpr char16_t kTextureKey[] = u"texture";
constexpr char16_t kWidthKey[] = u"width";
constexpr char16_t kHeightKey[] = u"height";
constexpr char16_t kDivisorKey[] = u"divisor";
constexpr char16_t kTrimKey[] = u"trim";
constexpr char16_t kSourceKey[] = u"source";
constexpr char16_t kRectType[] = u"Rect";
constexpr char16_t kRectFields[4][7] = {u"x", u"y", u"width", u"height"};
constexpr char16_t kDefaultName[] = u"unnamed";

constexpr float kK = 1.0f;  // v of the image's top edge and the texel numerator
constexpr u32 USER_PARAMETER_FRAMES = 500;
constexpr s32 CLASS_IMAGE = 10;
constexpr s32 FILTER_BASE_LEVEL = 208, FILTER_LINEAR = 209, WRAP_CLAMP = 240;
constexpr u32 VALUE_INT32 = 5;
constexpr u32 STREAM_SIZE = 24;
constexpr u32 INITIAL_BUCKETS = 8;

struct FrameNode {
    u32 next;
    WString name;
    SharedPtr frame;
};

struct ImageFrameSet {
    u32 vtable;
    u32 buckets;  // FrameNode chains (global new)
    u32 bucket_count;
    u32 count;
};
static_assert(sizeof(ImageFrameSet) == 16);

struct FieldDesc {
    WString name;
    u32 wanted_type;
    u32 count;
    u32 native_offset;
    u32 enum_list;
};
static_assert(sizeof(FieldDesc) == 36);

ImageFrameSet& set_of(u32 s) { return ref<ImageFrameSet>(s); }

std::u16string text_of(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }

u32 hash(const std::u16string& s) {
    u32 h = 2166136261u;
    for (char16_t c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Guest WString over a host text (no storage of its own).
template <u32 N>
WString view(const char16_t (&text)[N]) {
    const u32 b = gaddr(text);
    return {b, b + 2 * (N - 1), b + 2 * N, {0, 0}};
}

u32 find(const ImageFrameSet& s, const std::u16string& name) {
    if (!s.bucket_count) return 0;
    for (u32 n = ref<u32>(s.buckets + 4 * (hash(name) % s.bucket_count)); n; n = ref<FrameNode>(n).next)
        if (text_of(ref<FrameNode>(n).name) == name) return n;
    return 0;
}

void grow(ImageFrameSet& s, u32 sp) {
    const u32 count = s.bucket_count ? 2 * s.bucket_count : INITIAL_BUCKETS;
    const u32 buckets = r2d::heap_new(4 * count, sp);
    if (!buckets) return;
    std::memset(ptr<void>(buckets), 0, 4 * count);
    for (u32 b = 0; b < s.bucket_count; b++)
        for (u32 n = ref<u32>(s.buckets + 4 * b); n;) {
            const u32 next = ref<FrameNode>(n).next;
            u32& head = ref<u32>(buckets + 4 * (hash(text_of(ref<FrameNode>(n).name)) % count));
            ref<FrameNode>(n).next = head;
            head = n;
            n = next;
        }
    if (s.buckets) r2d::heap_delete(s.buckets, sp);
    s.buckets = buckets;
    s.bucket_count = count;
}

// Inserts a frame under a name unless the name is taken; the set takes a share of the frame.
void insert(u32 set, const WString& name, const SharedPtr& frame, u32 sp) {
    auto& s = set_of(set);
    const std::u16string key = text_of(name);
    if (find(s, key)) return;
    if (s.count >= s.bucket_count) grow(s, sp);
    if (!s.bucket_count) return;
    const u32 n = r2d::heap_new(sizeof(FrameNode), sp);
    if (!n) return;
    auto& node = ref<FrameNode>(n);
    node.name = {};
    f_0003dbb0(gaddr(&node.name), gaddr(key.data()), gaddr(key.data() + key.size()), 0, sp);
    shared_copy(node.frame, frame);
    u32& head = ref<u32>(s.buckets + 4 * (hash(key) % s.bucket_count));
    node.next = head;
    head = n;
    s.count++;
}

// A parameter handle leaves its ring; the last one frees the bytes.
void drop_handle(ParameterValueHandle& h, u32 sp) {
    const u32 self = gaddr(&h);
    if (h.next != self) {
        ref<ParameterValueHandle>(h.prev).next = h.next;
        ref<ParameterValueHandle>(h.next).prev = h.prev;
    } else if (h.payload) {
        scene::global_delete(ref<WordVector>(h.payload).begin, sp);
        scene::global_delete(h.payload, sp);
    }
    h = {self, self, 0};
}

// A 32-bit integer member of a definition, or the default.
s32 int_member(const DocCursor& c, const WString& key, s32 fallback, u32 sp) {
    u32 info[2] = {0, 0};
    f_0033bdb8(gaddr(info), gaddr(&c), gaddr(&key), 0, sp);
    const u32 at = lo32(f_0033bd4c(gaddr(&c), gaddr(&key), 0, 0, sp));
    s32 v = fallback;
    if (!at || !lo32(f_003439f4(0, 0, 0, at, StackArgs(sp, {gaddr(info), gaddr(&v)}).sp))) return fallback;
    return v;
}

}  // namespace

// Dispose of a frame held by a shared reference's block (block): its texture share, then the
// frame. (The block operation of this module that the table names no further.)
GUEST_FN(f_0035a8f0) {
    if (const u32 frame = ref<u32>(r0 + 16)) {
        scene::release(ref<ImageFrame>(frame).texture, sp);
        gallocator_free(scene::default_allocator(sp), frame, sizeof(ImageFrame), sp);
    }
    return ret(r0);
}

// Clear (set): every frame share and node released.
GUEST_FN(f_0035a58c) {
    auto& s = set_of(r0);
    for (u32 b = 0; b < s.bucket_count; b++) {
        for (u32 n = ref<u32>(s.buckets + 4 * b); n;) {
            auto& node = ref<FrameNode>(n);
            const u32 next = node.next;
            shared_release(node.frame, sp);
            f_00048dc4(gaddr(&node.name), 0, 0, 0, sp);
            r2d::heap_delete(n, sp);
            n = next;
        }
        ref<u32>(s.buckets + 4 * b) = 0;
    }
    s.count = 0;
    return ret(r0);
}

// Destructor (set).
GUEST_FN(f_0035a644) {
    auto& s = set_of(r0);
    s.vtable = gaddr(vt_ImageFrameSet);
    f_0035a58c(r0, 0, 0, 0, sp);
    if (s.buckets) r2d::heap_delete(s.buckets, sp);
    s.buckets = 0;
    s.bucket_count = 0;
    return ret(r0);
}

// Deleting destructor (set).
GUEST_FN(f_0035a85c) {
    f_0035a644(r0, 0, 0, 0, sp);
    r2d::heap_delete(r0, sp);
    return ret(r0);
}

// Lookup (out shared reference, set, name): a new share of the frame, or an empty reference.
GUEST_FN(f_0035a77c) {
    const u32 node = r1 ? find(set_of(r1), text_of(ref<WString>(r2))) : 0;
    if (node) {
        SharedPtr copy;
        shared_copy(copy, ref<FrameNode>(node).frame);
        ref<SharedPtr>(r0) = copy;
    } else {
        ref<SharedPtr>(r0) = r2d::make_empty(sp);
    }
    return ret(r0);
}

// ImageFrame constructor (frame, address of the texture word, full width, full height; trimmed
// rectangle, source rectangle, divisor on the stack).
GUEST_FN(f_003847f0) {
    auto& f = ref<ImageFrame>(r0);
    const s32* trim = ptr<s32>(stack_arg(sp, 0));
    const s32* source = ptr<s32>(stack_arg(sp, 1));
    s32 divisor = s32(stack_arg(sp, 2));
    if (divisor < 1) divisor = 1;
    std::memset(&f, 0, sizeof f);
    const u32 texture = r1 ? ref<u32>(r1) : 0;
    scene::counted_store(f.texture, texture, sp);
    f.divisor = divisor;
    f.width = s32(r2) / divisor;
    f.height = s32(r3) / divisor;
    f.trim_x = trim[0] / divisor;
    f.trim_y = trim[1] / divisor;
    f.trim_width = trim[2] / divisor;
    f.trim_height = trim[3] / divisor;
    const u32 image = texture ? lo32(f_0036b0b8(texture, 0, 0, 0, sp)) : 0;
    const s32 W = image ? s32(lo32(f_0036308c(image, 0, 0, 0, sp))) : 0;
    const s32 H = image ? s32(lo32(f_00363094(image, 0, 0, 0, sp))) : 0;
    const float kx = W > 0 ? kK / float(W) : 0.0f, ky = H > 0 ? kK / float(H) : 0.0f;
    f.u0 = float(source[0]) * kx;
    f.v0 = kK - float(source[1]) * ky;
    f.u1 = f.u0 + float(source[2]) * kx;
    f.v1 = f.v0 - float(source[3]) * ky;
    return ret(r0);
}

// Builds a set (out shared reference, vector of the file's objects).
GUEST_FN(f_0035b2e0) {
    const u32 first = ref<u32>(r1), last = ref<u32>(r1 + 4);
    std::vector<u32> textures;
    for (u32 p = first; p < last; p += 4) {
        const u32 obj = ref<u32>(p);
        if (!obj || !scene::is_a(obj, CLASS_IMAGE, sp)) continue;
        const u32 t = scene::allocate_object(sizeof(Texture2D), sp);
        if (!t) continue;
        f_0036b2e0(t, obj, 0, 0, sp);
        scene::add_ref(t, sp);
        f_0036b0fc(t, u32(FILTER_BASE_LEVEL), u32(FILTER_LINEAR), 0, sp);
        f_0036b0f0(t, u32(WRAP_CLAMP), u32(WRAP_CLAMP), 0, sp);
        textures.push_back(t);
    }

    const u32 set = r2d::heap_new(sizeof(ImageFrameSet), sp);
    if (set) set_of(set) = {gaddr(vt_ImageFrameSet), 0, 0, 0};
    ref<SharedPtr>(r0) = set ? r2d::make_shared(set, 0, sp) : r2d::make_empty(sp);

    if (set && first < last && ref<u32>(first)) {
        // The parameter's bytes, shared by a handle whose ring the memory stream joins (the
        // stream's ring link sits one word into it).
        ParameterValueHandle bytes{};
        f_00368338(gaddr(&bytes), ref<u32>(first), USER_PARAMETER_FRAMES, 0, sp);
        alignas(8) u8 stream[STREAM_SIZE];
        f_0035269c(gaddr(stream), gaddr(&bytes) - 4, 0, 0, sp);
        alignas(8) u8 document[sizeof(DataDocument)];
        f_0033b350(gaddr(document), gaddr(stream), 0, 0, sp);

        WString field_names[4];
        FieldDesc fields[4];
        for (u32 k = 0; k < 4; k++) {
            field_names[k] = view(kRectFields[k]);
            field_names[k].end = field_names[k].begin;
            while (ref<u16>(field_names[k].end)) field_names[k].end += 2;
            field_names[k].cap_end = field_names[k].end + 2;
            fields[k] = {field_names[k], VALUE_INT32, 1, 4 * k, 0};
        }
        const u32 field_set[2] = {gaddr(fields), gaddr(fields + 4)};
        const WString rect_type = view(kRectType);
        DocHandle type{0, -1};
        f_003372a0(gaddr(&type), gaddr(document), gaddr(&rect_type), 0, sp);
        alignas(8) u8 binder[24];
        f_003807b4(gaddr(binder), gaddr(field_set), gaddr(&type), 0, sp);

        DocCursor root{};
        f_003367e0(gaddr(&root), gaddr(document), 0, 0, sp);
        const WString list_key = view(kListKey), name_key = view(kNameKey), texture_key = view(kTextureKey);
        const WString width_key = view(kWidthKey), height_key = view(kHeightKey),
                      divisor_key = view(kDivisorKey);
        const WString trim_key = view(kTrimKey), source_key = view(kSourceKey),
                      default_name = view(kDefaultName);
        DocValueRef list{};
        f_0033d1bc(gaddr(&list), gaddr(&root), gaddr(&list_key), 0, sp);
        for (u32 i = 0; i < lo32(f_00335950(gaddr(&list), 0, 0, 0, sp)); i++) {
            DocCursor item{};
            f_0033d378(gaddr(&item), gaddr(&list), gaddr(&i), 0, sp);
            WString name{};
            f_0009b5f4(gaddr(&name), gaddr(&item), gaddr(&name_key), gaddr(&default_name), sp);
            const s32 index = int_member(item, texture_key, 0, sp);
            const s32 width = int_member(item, width_key, 0, sp);
            const s32 height = int_member(item, height_key, 0, sp);
            const s32 divisor = int_member(item, divisor_key, 1, sp);
            s32 trim[4] = {0, 0, 0, 0}, source[4] = {0, 0, 0, 0};
            DocCursor sub{};
            f_0033d24c(gaddr(&sub), gaddr(&item), gaddr(&trim_key), 0, sp);
            if (sub.node >= 0) f_0037ff60(gaddr(binder), gaddr(&sub), gaddr(trim), 0, sp);
            f_0033d24c(gaddr(&sub), gaddr(&item), gaddr(&source_key), 0, sp);
            if (sub.node >= 0) f_0037ff60(gaddr(binder), gaddr(&sub), gaddr(source), 0, sp);
            if (index < 0 || u32(index) >= textures.size() || divisor < 1) {
                tr("image frames: definition with a bad texture index or divisor skipped");
            } else {
                const u32 frame = scene::allocate_object(sizeof(ImageFrame), sp);
                if (frame) {
                    f_003847f0(frame, gaddr(&textures[u32(index)]), u32(width), u32(height),
                               StackArgs(sp, {gaddr(trim), gaddr(source), u32(divisor)}).sp);
                    SharedPtr held = r2d::make_shared(frame, gaddr(vt_ImageFrameBlock), sp);
                    if (held.ctrl) {
                        insert(set, name, held, sp);
                        shared_release(held, sp);
                    } else {
                        scene::release(ref<ImageFrame>(frame).texture, sp);
                        gallocator_free(scene::default_allocator(sp), frame, sizeof(ImageFrame), sp);
                    }
                }
            }
            f_00048dc4(gaddr(&name), 0, 0, 0, sp);
        }
        const auto& b = ref<HeapVector>(gaddr(binder));
        if (b.begin) r2d::heap_delete(b.begin, sp);
        f_0033757c(gaddr(document), 0, 0, 0, sp);
        vcall(gaddr(stream), 0, 0, 0, 0, sp);
        drop_handle(bytes, sp);
    }
    for (u32 t : textures) scene::release(t, sp);
    return ret(r0);
}

namespace {
u64 build_from(u32 out, WordVector& objects, u32 sp) {
    f_0035b2e0(out, gaddr(&objects), 0, 0, sp);
    for (u32 p = objects.begin; p < objects.end; p += 4) scene::release(ref<u32>(p), sp);
    if (objects.begin) scene::global_delete(objects.begin, sp);
    return ret(out);
}
}  // namespace

// Frames of a file through the M3G file cache (out shared reference, path, cache).
GUEST_FN(f_0035c7d0) {
    WordVector objects{};
    f_0032bda4(gaddr(&objects), r2, r1, 0, sp);
    return build_from(r0, objects, sp);
}

// Frames of a file loaded directly (out shared reference, path, loader option).
GUEST_FN(f_0035c844) {
    WordVector objects{};
    f_00365a2c(gaddr(&objects), r1, r2, 0, sp);
    return build_from(r0, objects, sp);
}
