// The resource registry: the one process-wide store of model and image directories, the shared
// M3G loader and file cache, the model pools and the screen camera, with its two recursive
// locks (table lock before load lock wherever both are held); and the four lazily made log
// channels of the loaders.
#include <mutex>

#include "game/camera/ordered_tables.h"
#include "game/camera/resources/resource_types.h"
#include "game/core/log_types.h"
#include "game/scene/m3g_loader.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/system/files/file_system.h"
#include "guest_data.h"

GUEST_TABLE(vt_ResourceRegistry, f_00061018, f_000610f4);
// Control blocks that own the file cache and the loader.
extern u32 vt_FileCacheBlock[];
extern u32 vt_LoaderBlock[];
GUEST_TABLE(vt_FileCacheBlock, f_0005f790, f_0005f90c, f_0005fb00, f_0005f788);
GUEST_TABLE(vt_LoaderBlock, f_0005f794, f_0005f90c, f_0006138c, f_0005f788);

namespace {

constexpr u32 FS_SLOT_DESCRIBE = 6;  // (path, info) -> 1 when the path exists

constexpr char16_t kHolderModelsChannel[] = u"ModelHolder";
constexpr char16_t kSceneHolderChannel[] = u"SceneHolder";
constexpr char16_t kImagesChannel[] = u"ResourceImages";
constexpr char16_t kModelPoolsChannel[] = u"ModelPools";

alignas(8) u8 g_registry[sizeof(ResourceRegistry)];
u32 g_registry_guard;

std::mutex g_channel_lock;
u32 g_holder_models_log, g_scene_holder_log, g_images_log, g_model_pools_log;

ResourceRegistry& reg(u32 a) { return ref<ResourceRegistry>(a); }

template <u32 N>
u32 channel(u32& slot, const char16_t (&name)[N], u32 sp) {
    std::lock_guard<std::mutex> lock(g_channel_lock);
    if (slot) return slot;
    WString text{};
    cu::wstr_literal(text, name, sp);
    const u32 block = cu::alloc_object(sizeof(LogChannel), sp);
    if (block) {
        const u32 sink = lo32(f_003237a8(0, 0, 0, 0, sp));
        slot = lo32(f_00324424(block, gaddr(&text), sink, 0, StackArgs(sp, {0}).sp));
    }
    cu::wstr_free(text, sp);
    return slot;
}

void release_pool_nodes(u32 x, u32 sp) {
    while (x) {
        release_pool_nodes(omap::node(x).right, sp);
        const u32 left = omap::node(x).left;
        auto& n = ref<otab::NameNode>(x);
        f_0005f804(gaddr(&n.value.ptr), 0, 0, 0, sp);
        cu::wstr_free(n.key, sp);
        cu::global_delete(x, sp);
        x = left;
    }
}

void free_cache(u32 cache, u32 sp) {
    f_0005f9c8(cache, 0, 0, 0, sp);
    cu::global_delete(cache, sp);
}
void free_loader(u32 loader, u32 sp) {
    f_003659bc(loader, 0, 0, 0, sp);
    cu::global_delete(loader, sp);
}

// The slot becomes an empty pointer and the object it held is released (nothing for an empty one).
void replace_by_empty(SharedSlot& slot, void (*release)(u32, u32), u32 sp) {
    if (!slot.ptr.obj) return;
    SharedPtr old = slot.ptr;
    cu::shared_empty(slot.ptr, sp);
    release(gaddr(&old), sp);
}
void release_cache_handle(u32 handle, u32 sp) { f_0005fb30(handle, 0, 0, 0, sp); }
void release_loader_handle(u32 handle, u32 sp) { f_00060ad0(handle, 0, 0, 0, sp); }

}  // namespace

namespace resources {

void join(WString& out, u32 first, u32 second, u32 sp) { f_0005cb1c(gaddr(&out), first, second, 0, sp); }

bool name_allowed(u32 name, u32 sp) {
    const WString& w = ref<WString>(name);
    const u32 n = wstring_length(w);
    bool allowed = !(n > 0 && (ref<u16>(w.begin) == '/' || ref<u16>(w.begin) == '\\'));
    u32 component = 0;  // units of the current component
    bool dots = true;   // the component so far is all dots
    for (u32 i = 0; i <= n && allowed; i++) {
        const u16 c = i < n ? ref<u16>(w.begin + 2 * i) : u16('/');
        if (c == '/' || c == '\\') {
            if (dots && component == 2) allowed = false;
            component = 0;
            dots = true;
        } else {
            component++;
            dots = dots && c == '.';
        }
    }
    if (!allowed) cu::report("refused_name", name);
    (void)sp;
    return allowed;
}

bool file_exists(u32 path, u32 sp) {
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    if (!fs) return false;
    FsInfo info{};
    return lo32(vcall(fs, FS_SLOT_DESCRIBE, path, gaddr(&info), 0, sp)) != 0;
}

void display_size(s32& width, s32& height, u32 sp) {
    width = height = 0;
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 render = app ? ref<GameApplication>(app).base.render.ptr.obj : 0;
    if (!render) return;
    const u32 view = lo32(vcall(render, RENDER_VIEW_RECORD, 0, 0, 0, sp));
    const u32 record = view ? ref<SharedPtr>(view).obj : 0;
    if (!record) return;
    width = ref<StateContextView>(record).width;
    height = ref<StateContextView>(record).height;
}

}  // namespace resources

// the registry: made on first use, destroyed at exit
GUEST_FN(f_0006030c) {
    const u32 a = gaddr(g_registry);
    if (lo32(imp___cxa_guard_acquire(gaddr(&g_registry_guard), 0, 0, 0, sp))) {
        ResourceRegistry& r = reg(a);
        r.vtable = gaddr(vt_ResourceRegistry);
        r.loadLock = r.tableLock = 0;
        f_00373bf0(gaddr(&r.loadLock), 0, 0, 0, sp);
        f_00373bf0(gaddr(&r.tableLock), 0, 0, 0, sp);
        for (WString* s : {&r.modelDirectory, &r.imageDirectory, &r.imageFallbackDirectory}) {
            *s = WString{};
            cu::wstr_empty(*s, sp);
        }
        cu::shared_empty(r.loader.ptr, sp);
        r.loader.unused = 0;
        cu::shared_empty(r.fileCache.ptr, sp);
        r.fileCache.unused = 0;
        otab::init(r.modelPools);
        r.screenCamera = 0;
        imp___cxa_guard_release(gaddr(&g_registry_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(a, guest_addr_of(f_00061018) + g_base, 0, 0, sp);
    }
    return ret(a);
}

// re-arm (registry): a new loader over a new file cache; the old pair and every file cached so
// far are dropped
GUEST_FN(f_00060bfc) {
    ResourceRegistry& r = reg(r0);
    resources::lock(r.tableLock, sp);
    resources::lock(r.loadLock, sp);
    replace_by_empty(r.loader, release_loader_handle, sp);
    replace_by_empty(r.fileCache, release_cache_handle, sp);
    if (const u32 cache = cu::alloc_object(sizeof(M3gLoaderCache), sp)) {
        f_0032b5dc(cache, 0, 0, 0, sp);
        SharedPtr fresh = cu::shared_owning(cache, gaddr(vt_FileCacheBlock), sp);
        if (fresh.ctrl) {
            SharedPtr old = r.fileCache.ptr;
            r.fileCache.ptr = fresh;
            shared_release(old, sp);
        } else {
            free_cache(cache, sp);
        }
    }
    if (const u32 loader = cu::alloc_object(sizeof(M3gLoader), sp)) {
        f_00324a6c(loader, r.fileCache.ptr.obj, 0, 0, sp);
        SharedPtr fresh = cu::shared_owning(loader, gaddr(vt_LoaderBlock), sp);
        if (fresh.ctrl) {
            SharedPtr old = r.loader.ptr;
            r.loader.ptr = fresh;
            shared_release(old, sp);
        } else {
            free_loader(loader, sp);
        }
    }
    resources::unlock(r.loadLock, sp);
    resources::unlock(r.tableLock, sp);
    return ret(r0);
}

// shutdown (registry): everything empty, the locks destroyed
GUEST_FN(f_00061110) {
    ResourceRegistry& r = reg(r0);
    resources::lock(r.tableLock, sp);
    resources::lock(r.loadLock, sp);
    for (WString* s : {&r.modelDirectory, &r.imageDirectory, &r.imageFallbackDirectory})
        f_000470b0(gaddr(s), 0, 0, 0, sp);
    replace_by_empty(r.loader, release_loader_handle, sp);
    replace_by_empty(r.fileCache, release_cache_handle, sp);
    OrderedMapWords detached{};
    otab::init(detached);
    f_0005f664(gaddr(&r.modelPools), gaddr(&detached), 0, 0, sp);
    f_0005ff68(detached.parent, 0, 0, 0, sp);
    const u32 camera = r.screenCamera;
    r.screenCamera = 0;
    scene::release(camera, sp);
    f_00373c5c(gaddr(&r.tableLock), 0, 0, 0, sp);
    f_00373c5c(gaddr(&r.loadLock), 0, 0, 0, sp);
    resources::unlock(r.loadLock, sp);
    resources::unlock(r.tableLock, sp);
    return ret(r0);
}

// (registry) -> the file cache with the table lock held; f_0005f7a0 ends the use
GUEST_FN(f_0005f7a8) {
    ResourceRegistry& r = reg(r0);
    resources::lock(r.tableLock, sp);
    return ret(r.fileCache.ptr.obj);
}
GUEST_FN(f_0005f7a0) {
    resources::unlock(reg(r0).tableLock, sp);
    return ret(r0);
}

// (registry): no effect
GUEST_FN(f_0005f660) { return ret(r0); }

// destructor and deleting destructor
GUEST_FN(f_00061018) {
    ResourceRegistry& r = reg(r0);
    scene::release(r.screenCamera, sp);
    r.screenCamera = 0;
    release_pool_nodes(r.modelPools.parent, sp);
    omap::reset(gaddr(&r.modelPools));
    f_0005fb30(gaddr(&r.fileCache.ptr), 0, 0, 0, sp);
    f_00060ad0(gaddr(&r.loader.ptr), 0, 0, 0, sp);
    cu::wstr_free(r.imageFallbackDirectory, sp);
    cu::wstr_free(r.imageDirectory, sp);
    cu::wstr_free(r.modelDirectory, sp);
    f_00373cb4(gaddr(&r.tableLock), 0, 0, 0, sp);
    f_00373cb4(gaddr(&r.loadLock), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_000610f4) {
    f_00061018(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// ---- log channels of the loaders ----

GUEST_FN(f_0005de78) { return ret(channel(g_holder_models_log, kHolderModelsChannel, sp)); }
GUEST_FN(f_0005e3d4) { return ret(channel(g_scene_holder_log, kSceneHolderChannel, sp)); }
GUEST_FN(f_00061840) { return ret(channel(g_images_log, kImagesChannel, sp)); }
GUEST_FN(f_000620f0) { return ret(channel(g_model_pools_log, kModelPoolsChannel, sp)); }

// ---- the shared loader objects ----

// release a handle to the file cache
GUEST_FN(f_0005fb30) {
    cu::shared_release_with(ref<SharedPtr>(r0), free_cache, sp);
    return ret(r0);
}
// release a handle to the loader
GUEST_FN(f_00060ad0) {
    cu::shared_release_with(ref<SharedPtr>(r0), free_loader, sp);
    return ret(r0);
}
// empty a file cache: its hook, every entry and its objects, the bucket array
GUEST_FN(f_0005f9c8) {
    m3g::destroy_cache(r0, sp);
    return ret(r0);
}
// dispose of the cache and of the loader an owning block holds
GUEST_FN(f_0005fb00) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) free_cache(b.object, sp);
    b.object = 0;
    return ret(r0);
}
GUEST_FN(f_0006138c) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) free_loader(b.object, sp);
    b.object = 0;
    return ret(r0);
}

// ---- small operations of the registry's classes ----

// Answers the first word of its object.
GUEST_FN(f_0005f788) { return ret(ref<u32>(r0)); }
// Do nothing and answer their first argument.
GUEST_FN(f_0005f790) { return ret(r0); }
GUEST_FN(f_0005f794) { return ret(r0); }
GUEST_FN(f_0005f798) { return ret(r0); }
GUEST_FN(f_0005f79c) { return ret(r0); }
// Deleting destructors of classes that own nothing.
GUEST_FN(f_0005f90c) {
    cu::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0005f920) {
    cu::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0005f934) {
    cu::global_delete(r0, sp);
    return ret(r0);
}
