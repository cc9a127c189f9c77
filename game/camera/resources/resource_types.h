// Guest layouts of the resource registry (directories, the shared M3G loader and file cache,
// the model pools, the screen camera and its two locks), of the model pools and their copies,
// and the registry operations host code of these units shares.
#pragma once

#include <cstddef>

#include "game/camera/utility_support.h"
#include "game/system/containers/ordered_map.h"

struct ResourceRegistry {
    u32 vtable;
    u32 loadLock;   // RecursiveLock, null after shutdown
    u32 tableLock;  // RecursiveLock, null after shutdown
    WString modelDirectory;
    WString imageDirectory;
    WString imageFallbackDirectory;
    SharedSlot loader;           // M3gLoader
    SharedSlot fileCache;        // M3gFileCache
    OrderedMapWords modelPools;  // full model path -> SharedSlot of ModelPool
    u32 screenCamera;            // counted Camera, made on first use
};
static_assert(offsetof(ResourceRegistry, modelDirectory) == 12 &&
              offsetof(ResourceRegistry, imageDirectory) == 32);
static_assert(offsetof(ResourceRegistry, imageFallbackDirectory) == 52 &&
              offsetof(ResourceRegistry, loader) == 72);
static_assert(offsetof(ResourceRegistry, fileCache) == 84 && offsetof(ResourceRegistry, modelPools) == 96);
static_assert(offsetof(ResourceRegistry, screenCamera) == 128 && sizeof(ResourceRegistry) == 132);

// A copy of a registered model that one scene holder borrows at a time.
struct ModelInstance {
    u8 inUse;
    u8 pad[3];
    u32 node;  // counted Node, or null
};
static_assert(sizeof(ModelInstance) == 8);

struct ModelPool {
    SharedSlot prototype;    // ModelInstance as loaded
    u32 flags;               // ModelLoadFlags of the registration
    ObjectVector instances;  // SharedSlot entries of ModelInstance
};
static_assert(sizeof(ModelPool) == 32);

// ModelLoadFlags.
constexpr u32 LOAD_NO_FINISH_PASS = 0x01;
constexpr u32 LOAD_SUBTREE_PASS = 0x02;
constexpr u32 LOAD_NO_CLIP_BINDING = 0x04;
constexpr u32 LOAD_KEEP_AUXILIARY_NODES = 0x08;
constexpr u32 LOAD_READER_OPTION_OFF = 0x10;
constexpr u32 LOAD_RELEASE_IMAGES_ON_RESET = 0x20;
constexpr u32 LOAD_PRIVATE_COPY = 0x40;

// The class id the first root of a model file must answer to (groups, worlds among them).
constexpr s32 MODEL_ROOT_CLASS = 9;

namespace resources {

inline ResourceRegistry& registry(u32 a) { return ref<ResourceRegistry>(a); }
inline void lock(u32& lock_word, u32 sp) { f_00373be0(gaddr(&lock_word), 0, 0, 0, sp); }
inline void unlock(u32& lock_word, u32 sp) { f_00373bd0(gaddr(&lock_word), 0, 0, 0, sp); }

// `first` followed by `second`, as a new string (the first's allocator).
void join(WString& out, u32 first, u32 second, u32 sp);
// Whether a name taken from data may be joined to a directory: no ".." component, not absolute.
// A refused name is reported once per call.
bool name_allowed(u32 name, u32 sp);
// The file-existence test of the FileSystem service.
bool file_exists(u32 path, u32 sp);
// The display's width and height in pixels, from the game application's view record (0 and 0
// while there is none).
void display_size(s32& width, s32& height, u32 sp);

}  // namespace resources
