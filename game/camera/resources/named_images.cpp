// Named images and textures: an image named by its file name alone is found under the registry's
// image directory or its fallback, loaded once into the shared file cache and handed out as an
// Image2D or as a new Texture2D on it; images can be preloaded and evicted again.
#include "game/camera/resources/resource_types.h"
#include "game/render/file_streams.h"
#include "game/scene/m3g_loader.h"

namespace {

constexpr u32 FILTER_LINEAR = 209;

ResourceRegistry& reg(u32 a) { return ref<ResourceRegistry>(a); }

struct ObjectList {
    u32 begin, end, cap, alloc;
};

// The path of the image under the first directory that has it (cached or present on disk);
// false when neither has it, or there is no file cache yet.
bool find_image(ResourceRegistry& r, u32 name, WString& path, u32 sp) {
    const u32 cache = r.fileCache.ptr.obj;
    if (!cache) return false;
    for (WString* dir : {&r.imageDirectory, &r.imageFallbackDirectory}) {
        resources::join(path, gaddr(dir), name, sp);
        if (lo32(f_0032bbf4(cache, gaddr(&path), 0, 0, sp)) || resources::file_exists(gaddr(&path), sp))
            return true;
        cu::wstr_free(path, sp);
    }
    return false;
}

}  // namespace

// get image (out counted Image2D, registry, name)
GUEST_FN(f_00061a9c) {
    ResourceRegistry& r = reg(r1);
    f_00061840(0, 0, 0, 0, sp);
    u32 result = 0;
    if (resources::name_allowed(r2, sp)) {
        resources::lock(r.tableLock, sp);
        WString path{};
        bool present = false;
        if (find_image(r, r2, path, sp)) {
            ObjectList objects{0, 0, 0, 0};
            f_0032bda4(gaddr(&objects), r.fileCache.ptr.obj, gaddr(&path), 0, sp);
            if (objects.begin != objects.end) {
                result = lo32(f_0005f754(ref<u32>(objects.begin), 0, 0, 0, sp));
                scene::add_ref(result, sp);
            }
            f_0005f7c0(gaddr(&objects), 0, 0, 0, sp);
            // A file that is there but holds no image was named by the reader or is named here.
            present = !result && report_unusable_file(gaddr(&path), "no-image", sp);
            cu::wstr_free(path, sp);
        }
        resources::unlock(r.tableLock, sp);
        if (!result && !present) cu::report("missing_image", r2);
    }
    ref<u32>(r0) = result;
    return ret(r0);
}

// texture for a named image (out counted Texture2D, registry, name)
GUEST_FN(f_00061d58) {
    u32 image = 0;
    f_00061a9c(gaddr(&image), r1, r2, 0, sp);
    u32 texture = 0;
    if (image) {
        texture = cu::alloc_object(sizeof(Texture2D), sp);
        if (texture) {
            f_0036b2e0(texture, image, 0, 0, sp);
            f_0036b0fc(texture, FILTER_LINEAR, FILTER_LINEAR, 0, sp);
            scene::add_ref(texture, sp);
        }
    }
    scene::release(image, sp);
    ref<u32>(r0) = texture;
    return ret(r0);
}

// preload (registry, name): the image in the file cache
GUEST_FN(f_00061e18) {
    ResourceRegistry& r = reg(r0);
    f_00061840(0, 0, 0, 0, sp);
    if (!resources::name_allowed(r1, sp)) return ret(0);
    resources::lock(r.tableLock, sp);
    const u32 cache = r.fileCache.ptr.obj;
    for (WString* dir : {&r.imageDirectory, &r.imageFallbackDirectory}) {
        if (!cache) break;
        WString path{};
        resources::join(path, gaddr(dir), r1, sp);
        const bool cached = lo32(f_0032bbf4(cache, gaddr(&path), 0, 0, sp)) != 0;
        const bool exists = !cached && resources::file_exists(gaddr(&path), sp);
        cu::wstr_free(path, sp);
        if (cached) break;
        if (exists) {
            u32 image = 0;
            f_00061a9c(gaddr(&image), r0, r1, 0, sp);
            scene::release(image, sp);
            break;
        }
    }
    resources::unlock(r.tableLock, sp);
    return ret(0);
}

// evict (registry, path as the cache keys it)
GUEST_FN(f_0006198c) {
    ResourceRegistry& r = reg(r0);
    f_00061840(0, 0, 0, 0, sp);
    resources::lock(r.tableLock, sp);
    if (r.fileCache.ptr.obj) f_0032bc68(r.fileCache.ptr.obj, r1, 0, 0, sp);
    resources::unlock(r.tableLock, sp);
    return ret(0);
}

// (object or null) -> the object when it is an Image2D
GUEST_FN(f_0005f754) { return ret(r0 && scene::is_a(r0, CLASS_IMAGE2D, sp) ? r0 : 0); }

// (list of counted objects): every element released, the storage freed
GUEST_FN(f_0005f7c0) {
    ObjectList& l = ref<ObjectList>(r0);
    for (u32 at = l.begin; at != l.end; at += 4) scene::release(ref<u32>(at), sp);
    if (l.begin) cu::global_delete(l.begin, sp);
    l.begin = l.end = l.cap = 0;
    return ret(r0);
}
