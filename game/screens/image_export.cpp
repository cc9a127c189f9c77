// The image export request: the constructor copies the image of a texture definition found by
// name and keeps the name's file stem; the export hands the pixels, as ARGB ints column by column
// of the source, with the name and the two counts to the platform's static image-saving method,
// then runs the completion callback.
#include "game/screens/image_export.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "game/screens/widget_classes.h"
#include "game/system/jni/jni_calls.h"
#include "game/ui_toolkit/callbacks.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::ImageExportJava {
const char kClass[] = "com/qxmobile/Query";
const char kMethod[] = "saveImage";
const char kSignature[] = "(Ljava/lang/String;[III)V";
}  // namespace screens::ImageExportJava

namespace {

using namespace screens;

constexpr u32 IMAGE_BYTES = sizeof(Image2D);
constexpr u32 ALLOC_SLOT_NAMED = 2;
constexpr char kBufferName[] = "image export";
constexpr u32 NewString = 163, NewIntArray = 179, SetIntArrayRegion = 211;

ImageExportRequest& request(u32 r) { return ref<ImageExportRequest>(r); }

std::string narrow(const WString& s) {
    std::string out;
    for (u32 a = s.begin; a < s.end; a += 2) out += ref<u16>(a) < 128 ? char(ref<u16>(a)) : '?';
    return out;
}

// A 216-byte work string of the path operations.
struct WorkString {
    alignas(8) u8 bytes[24 + 216];
    u32 addr() { return gaddr(bytes); }
};

// The file stem of a path (no directory, no extension) into `name`.
void stem_into(WString& name, const WString& path, u32 sp) {
    WorkString whole, stem;
    f_00275624(whole.addr(), 0, 0, 0, sp);
    f_000f8be8(whole.addr(), path.begin, path.end, 0, sp);
    f_00275624(stem.addr(), 0, 0, 0, sp);
    f_002759e4(whole.addr(), 0, 0, stem.addr(), StackArgs(sp, {0}).sp);
    f_0003dbb0(gaddr(&name), ref<u32>(stem.addr()), ref<u32>(stem.addr() + 4), 0, sp);
    f_00274c48(stem.addr(), 0, 0, 0, sp);
    f_00274c48(whole.addr(), 0, 0, 0, sp);
}

// The request's image := a new image of the source's format and size with every level copied.
void copy_image(u32 r, u32 source, u32 sp) {
    const u32 format = lo32(f_00363084(source, 0, 0, 0, sp));
    const u32 width = lo32(f_0036308c(source, 0, 0, 0, sp));
    const u32 height = lo32(f_00363094(source, 0, 0, 0, sp));
    const u32 copy = allocate_widget(IMAGE_BYTES, sp);
    if (copy) {
        f_00363888(copy, format, width, height, sp);
        scene::add_ref(copy, sp);
    }
    const u32 old = request(r).image;
    request(r).image = copy;
    if (old) scene::release(old, sp);
    if (copy) f_00363964(copy, source, 0, 0, sp);
}

// The pixels of level 0 when the image is 32-bit RGBA and its buffer covers it; 0 otherwise.
u32 rgba_pixels(const Image2D& image, u32 sp) {
    if ((image.format & 0xFF) != u32(FORMAT_RGBA) || image.width <= 0 || image.height <= 0) return 0;
    const u32 p = lo32(f_0036300c(gaddr(&image), 0, 0, 0, sp));
    if (!p) return 0;
    const u64 need = u64(u32(image.width)) * u32(image.height) * 4;
    return u64(u32(ref<s32>(p - 4))) >= need ? p : 0;
}

void finish(u32 r, u32 sp) {
    const CallbackHolder& done = request(r).done;
    if (done.manager) callback_invoke(done, 0, 0, 0, sp);
}

}  // namespace

// ImageExportRequest constructor (this, record whose first word is the table of texture
// definitions, texture name, completion callback). A name the table lacks, a definition
// without a texture or a failed allocation leaves the request without an image.
GUEST_FN(f_000f8db0) {
    const u32 r = r0;
    auto& q = request(r);
    q.image = 0;
    q.columns = q.rows = -1;
    q.name = make_wstring(u"", sp);
    q.done.manager = 0;
    callback_copy(q.done, ref<CallbackHolder>(r3), sp);
    const WString& texture_name = ref<WString>(r2);
    stem_into(q.name, texture_name, sp);

    SharedPtr definition{0, 0};
    f_0035a77c(gaddr(&definition), ref<u32>(r1), r2, 0, sp);
    const u32 texture = definition.obj ? ref<u32>(definition.obj) : 0;
    if (texture) {
        scene::add_ref(texture, sp);
        if (const u32 source = lo32(f_0036b0b8(texture, 0, 0, 0, sp))) copy_image(r, source, sp);
        // The frame's logical size: as many columns as it is wide, as many rows as it is high.
        q.columns = ref<ImageFrame>(definition.obj).width;
        q.rows = ref<ImageFrame>(definition.obj).height;
        scene::release(texture, sp);
    } else {
        std::fprintf(stderr, "[EXPORT] no texture name=%s\n", narrow(texture_name).c_str());
    }
    f_00065858(gaddr(&definition), 0, 0, 0, sp);
    return ret(r);
}

// Export (request): the last b rows and first a columns of the image, transposed, as ARGB ints;
// a and b are held to the image's size. An image that is not 32-bit RGBA is not sent. The
// completion callback runs in every case, so that whoever waits for the export goes on.
GUEST_FN(f_000f8990) {
    const u32 r = r0;
    const auto& q = request(r);
    const u32 pixels = q.image ? rgba_pixels(ref<Image2D>(q.image), sp) : 0;
    if (!pixels) {
        std::fprintf(stderr, "[EXPORT] image not exportable name=%s\n", narrow(q.name).c_str());
        finish(r, sp);
        return ret(r);
    }
    const auto& image = ref<Image2D>(q.image);
    const u32 w = u32(image.width), h = u32(image.height);
    const u32 a = u32(std::clamp<s32>(q.columns, 0, s32(w)));
    const u32 b = u32(std::clamp<s32>(q.rows, 0, s32(h)));
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 out = lo32(vcall(allocator, ALLOC_SLOT_NAMED, a * b * 4, gaddr(kBufferName), 0, sp));
    if (!out && a * b != 0) {
        std::fprintf(stderr, "[EXPORT] no buffer name=%s\n", narrow(q.name).c_str());
        finish(r, sp);
        return ret(r);
    }
    for (u32 x = 0; x < a; ++x)
        for (u32 j = 0; j < b; ++j) {
            const u32 src = pixels + 4 * ((h - b + j) * w + x);
            const u8 red = ref<u8>(src), green = ref<u8>(src + 1), blue = ref<u8>(src + 2),
                     alpha = ref<u8>(src + 3);
            ref<u32>(out + 4 * (x * b + j)) = u32(alpha) << 24 | u32(red) << 16 | u32(green) << 8 | blue;
        }

    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 cls = jni::call32(env, jni::FindClass, gaddr(ImageExportJava::kClass), 0, 0, sp);
    const u32 method = jni::call32(env, jni::GetStaticMethodID, cls, gaddr(ImageExportJava::kMethod),
                                   gaddr(ImageExportJava::kSignature), sp);
    const u32 name = jni::call32(env, NewString, q.name.begin, (q.name.end - q.name.begin) / 2, 0, sp);
    const u32 array = jni::call32(env, NewIntArray, a * b, 0, 0, sp);
    call_ind(ref<u32>(ref<u32>(env) + 4 * SetIntArrayRegion), env, array, 0, a * b, StackArgs(sp, {out}).sp);
    f_000f895c(env, cls, method, name, StackArgs(sp, {array, b, a}).sp);
    // The local references go at once: repeated exports must not fill the Java object table.
    for (u32 local : {array, name, cls})
        if (local) jni::call(env, jni::DeleteLocalRef, local, 0, 0, sp);
    if (out) gallocator_free(allocator, out, 0, sp);
    finish(r, sp);
    return ret(r);
}
