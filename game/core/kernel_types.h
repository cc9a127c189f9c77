// Guest layouts of the core runtime's event and kernel layer: the event bus, listener lists and
// listener modules, the lifecycle hub, module records, the kernel module and its state block,
// update calls, pointer trackers, the timed sampler and the small string shapes they use.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

// ---- layouts owned elsewhere, as this layer reads them ----

// The system layer's UTF-16 string: begin, end, capacity end, then its two-word ContainerAllocator.
struct WStringWords {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc[2];
};
static_assert(sizeof(WStringWords) == 20);

// Three-word UTF-16 string on global new and delete.
struct PlainWString {
    u32 begin;
    u32 end;
    u32 cap;
};
static_assert(sizeof(PlainWString) == 12);

// Three-word array on global new and delete (kernel listener lists, pointer records, 8-bit texts).
struct WordArray {
    u32 begin;
    u32 end;
    u32 cap;
};
static_assert(sizeof(WordArray) == 12);

// Inline-storage 8-bit string {begin, end, capacity end, one byte, 128 bytes of storage}.
struct InlineByteString128 {
    u32 begin;
    u32 end;
    u32 cap;
    u8 flag;
    char storage[128];
};
static_assert(offsetof(InlineByteString128, storage) == 13);
static_assert(sizeof(InlineByteString128) == 144);

// The Allocator interface's slots.
constexpr u32 ALLOC_SLOT_ALLOCATE = 2;
constexpr u32 ALLOC_SLOT_ALIGNED = 3;
constexpr u32 ALLOC_SLOT_FREE = 4;

// ---- event bus ----

struct ListenerRecord {
    u32 object;  // listener object (handler slot 2, add reference 3, release 4), or 0
    s32 priority;
    u32 hold;      // low byte: hold the listener while stored
    u32 function;  // function listener, used when object is 0
    u32 context;
};
static_assert(sizeof(ListenerRecord) == 20);

// Header of a subscription list (circular, doubly linked).
struct SubscriptionList {
    u32 next;
    u32 prev;
    u32 allocator;
    u32 zero;
};
static_assert(sizeof(SubscriptionList) == 16);

struct SubscriptionEntry {
    u32 next;
    u32 prev;
    ListenerRecord record;
};
static_assert(sizeof(SubscriptionEntry) == 28);

struct QueuedEvent {
    u32 id;
    u32 event;   // counted event (add reference slot 2, release slot 3), or 0
    u32 target;  // target object (deliver slot 2, add reference 3, release 4), or 0
    s32 priority;
    u32 function;  // target function, or 0
    u32 context;
};
static_assert(sizeof(QueuedEvent) == 24);

struct QueueNode {
    u32 next;
    u32 prev;
    QueuedEvent ev;
};
static_assert(sizeof(QueueNode) == 32);

// The policy record of the standard prime rehash policy.
struct HashPolicy {
    float max_load;
    float growth;
    u32 next_resize;
};
static_assert(sizeof(HashPolicy) == 12);

struct BusMapNode {
    s32 id;
    u32 list;  // SubscriptionList address
    u32 next;
};
static_assert(sizeof(BusMapNode) == 12);

// Hash map from event id to subscription list.
struct BusMap {
    u32 unused;
    u32 buckets;  // bucket_count + 1 words; the last one is a non-zero end marker
    u32 bucket_count;
    u32 element_count;
    HashPolicy policy;
    u32 allocator;
};
static_assert(sizeof(BusMap) == 32);

struct alignas(8) EventBus {
    u32 vtable;
    u32 allocator;  // for subscription list headers
    u32 queue_next;
    u32 queue_prev;
    u32 queue_allocator;
    u32 unused20;
    RecursiveLock queue_lock;
    u64 processed;
    BusMap map;
    u32 unused80;
    RecursiveLock sub_lock;
    u8 options[6];
};
static_assert(offsetof(EventBus, queue_next) == 8 && offsetof(EventBus, queue_lock) == 24);
static_assert(offsetof(EventBus, processed) == 40 && offsetof(EventBus, map) == 48);
static_assert(offsetof(EventBus, sub_lock) == 84 && offsetof(EventBus, options) == 100);
static_assert(sizeof(EventBus) == 112);

// Bus options (numbered as the option operations take them).
constexpr u32 BUS_OPT_LOCKING = 1;
constexpr u32 BUS_OPT_DEFERRED = 2;
constexpr u32 BUS_OPT_TIMED = 3;
constexpr u32 BUS_OPT_DRAIN = 4;
constexpr u32 BUS_OPT_HOLDING = 5;

// Bus slots.
constexpr u32 BUS_SLOT_START = 2;
constexpr u32 BUS_SLOT_SEND = 7;
constexpr u32 BUS_SLOT_POST = 8;
constexpr u32 BUS_SLOT_SUBSCRIBE = 10;
constexpr u32 BUS_SLOT_UNSUBSCRIBE = 12;
constexpr u32 BUS_SLOT_RUN = 14;
constexpr u32 BUS_SLOT_SUBSCRIBE_RECORD = 18;
constexpr u32 BUS_SLOT_FORWARDED = 19;
constexpr s32 BUS_ANY_PRIORITY = -9999;

// ---- listener lists and modules ----

struct ListenerList {
    u32 vtable;
    u32 begin;
    u32 end;
    u32 cap;
    u32 allocator;
    u32 tag;
    s32 removed;
};
static_assert(sizeof(ListenerList) == 28);

struct ListenerModule {
    u32 vtable;
    ListenerList first;
    ListenerList second;
    u32 bus;
    u32 event_allocator;
};
static_assert(offsetof(ListenerModule, second) == 32 && offsetof(ListenerModule, bus) == 60);
static_assert(sizeof(ListenerModule) == 68);

// ---- lifecycle hub ----

struct LifecycleHub {
    u32 vtable;
    u32 iface;  // listener interface subscribed on the bus
    u32 allocator;
    u32 platform;
    u32 bus;
    ListenerList listeners;
    s32 state;
};
static_assert(offsetof(LifecycleHub, listeners) == 20 && offsetof(LifecycleHub, state) == 48);
static_assert(sizeof(LifecycleHub) == 52);

// ---- module records, Java callbacks, stream holder ----

struct ModuleDescriptor {
    u32 vtable;
    u32 word;
    s32 sequence;
    u32 type_id;
    InlineByteString128 first_name;
    InlineByteString128 second_name;
    u32 final_word;
};
static_assert(offsetof(ModuleDescriptor, first_name) == 16 && offsetof(ModuleDescriptor, second_name) == 160);
static_assert(offsetof(ModuleDescriptor, final_word) == 304 && sizeof(ModuleDescriptor) == 308);

struct ModuleRegistration {
    u32 vtable;
    u32 factory;   // called as (allocator, platform, 0)
    u32 factory2;  // the name form's second word: called as (allocator, platform, creation argument)
    u32 word;
    ModuleDescriptor descriptor;
};
static_assert(offsetof(ModuleRegistration, descriptor) == 16 && sizeof(ModuleRegistration) == 324);

struct JavaClassRefWords {
    u32 vtable;
    u32 cls;  // global reference of the class
    u32 obj;  // global reference of one instance
};
static_assert(sizeof(JavaClassRefWords) == 12);

// The system layer's small service object base: vtable, three words, three flag bytes.
struct ServiceObjectBase {
    u32 vtable;
    u32 allocator;
    u32 bus;
    u32 bus_owner;
    u8 enabled;
    u8 active;
    u8 last_state;
};
static_assert(sizeof(ServiceObjectBase) == 20);

struct JavaCallback {
    ServiceObjectBase base;
    JavaClassRefWords cls;
    u32 method;
};
static_assert(offsetof(JavaCallback, cls) == 20 && sizeof(JavaCallback) == 36);

// Java class reference with two method ids.
struct JavaClassRef2 {
    JavaClassRefWords ref;
    u32 method1;
    u32 method2;
};
static_assert(sizeof(JavaClassRef2) == 20);

struct StreamSource {
    u32 vtable;
    u32 mode;    // 0 file-backed stream, 1 whole file in a memory stream
    u32 stream;  // held stream, 0 when the file could not be read
    u32 allocator;
};
static_assert(sizeof(StreamSource) == 16);

// Inline-storage 8-bit string with a 96-byte inline buffer: begin, end, capacity end, its
// AllocatorRef {allocator, flags}, the inline buffer's address, the buffer.
struct InlineByteString96 {
    u32 begin;
    u32 end;
    u32 cap;
    u32 allocator;
    u32 flags;
    u32 inline_ptr;
    char storage[96];
};
static_assert(offsetof(InlineByteString96, storage) == 24 && sizeof(InlineByteString96) == 120);

// ---- kernel ----

// The base of every framework module: eleven words.
struct FrameworkModule {
    u32 vtable;
    u32 vtable2;
    u32 allocator;
    u32 param;
    u32 context;
    u32 registry;
    u32 word6;
    s32 refcount;
    u32 word8;
    u32 helpers[2];
};
static_assert(sizeof(FrameworkModule) == 44);

struct KernelModule {
    FrameworkModule base;
    u32 lifecycle_iface;  // word 11
    u32 display_iface;    // word 12
    u32 update_iface;     // word 13
};
static_assert(offsetof(KernelModule, lifecycle_iface) == 44 && sizeof(KernelModule) == 56);

// Inline 16-bit string: begin, end, capacity end, one word, storage pointer, 16 units.
struct InlineWString16 {
    u32 begin;
    u32 end;
    u32 cap;
    u32 word;
    u32 storage_ptr;
    u16 storage[16];
};
static_assert(sizeof(InlineWString16) == 52);

// Cached path: a 16-bit string {begin, end, capacity end, one further word}.
struct PathString {
    u32 begin;
    u32 end;
    u32 cap;
    u32 word;
};
static_assert(sizeof(PathString) == 16);

// A kernel listener list and the spare word after it.
struct KernelListSlot {
    WordArray list;
    u32 spare;
};
static_assert(sizeof(KernelListSlot) == 16);

// The kernel's process-wide state block (word numbers in the comments).
struct KernelState {
    u32 context;    // 0
    u32 allocator;  // 1
    u32 display_a;  // 2
    u32 display_b;  // 3
    u32 module;     // 4: the KernelModule
    u8 size_settled;
    u8 pad5[3];
    u32 display;                        // 6: module 400
    WordArray update_listeners;         // 7-9
    u32 w10;                            // 10
    u32 service11;                      // 11
    KernelListSlot service11_list;      // 12-15
    u32 module600;                      // 16
    KernelListSlot module600_lists[3];  // 17-19, 21-23, 25-27
    u32 service29;                      // 29
    KernelListSlot service29_lists[3];  // 30-32, 34-36, 38-40
    u32 module100;                      // 42
    KernelListSlot module100_list;      // 43-45
    u32 module1000;                     // 47
    KernelListSlot module1000_list;     // 48-50
    u32 service52;                      // 52
    KernelListSlot service52_list;      // 53-55
    u32 module1700;                     // 57
    u32 text_engine;                    // 58
    u32 module300;                      // 59
    u32 w60;
    u32 time_limits[6];        // 61-66
    InlineWString16 texts[3];  // 67-105
    PathString paths[3];       // 106-117
    u8 startup_complete;       // 118
    u8 pad118[3];
};
static_assert(offsetof(KernelState, update_listeners) == 7 * 4);
static_assert(offsetof(KernelState, service11_list) == 12 * 4);
static_assert(offsetof(KernelState, module600) == 16 * 4);
static_assert(offsetof(KernelState, module600_lists[1]) == 21 * 4);
static_assert(offsetof(KernelState, service29) == 29 * 4);
static_assert(offsetof(KernelState, service29_lists[2]) == 38 * 4);
static_assert(offsetof(KernelState, module100) == 42 * 4);
static_assert(offsetof(KernelState, module1000) == 47 * 4);
static_assert(offsetof(KernelState, service52) == 52 * 4);
static_assert(offsetof(KernelState, module1700) == 57 * 4);
static_assert(offsetof(KernelState, time_limits) == 61 * 4);
static_assert(offsetof(KernelState, texts) == 67 * 4);
static_assert(offsetof(KernelState, paths) == 106 * 4);
static_assert(offsetof(KernelState, startup_complete) == 118 * 4);
static_assert(sizeof(KernelState) == 119 * 4);

struct UpdateCall {
    u32 vtable;
    u32 iface;
    u32 callable;
    u32 lock;  // RecursiveLock holder
    u8 registered;
    u8 done;
};
static_assert(sizeof(UpdateCall) == 20);

// ---- pointer trackers, display setup, timed sampler ----

struct PointerRecord {
    float x;
    float y;
    s32 slot;
    u32 id;
};
static_assert(sizeof(PointerRecord) == 16);

struct PointerEvent {
    u32 vtable;
    u32 kind;  // 1 down, 2 move, 3 up, 4 cancelled
    s32 x;
    s32 y;
    s32 slot;
    u32 id;
};
static_assert(sizeof(PointerEvent) == 24);

struct PointerTracker {
    u32 vtable;
    WordArray records;  // PointerRecord array
    u32 word4;
    u32 listener;
    u32 converter;
};
static_assert(sizeof(PointerTracker) == 28);

struct DisplaySetup {
    PointerTracker tracker;
    u32 word7;
    u32 word8;
    u32 word9;
    u32 word10;
    u8 ready;
    u8 pad[3];
    u32 resource_object;
};
static_assert(sizeof(DisplaySetup) == 52);

struct alignas(8) TimedSampler {
    u32 vtable;
    u32 iface;
    SharedPtr shared;
    u32 word4;
    u32 word5;
    u64 previous_ms;
    u8 registered;
    u8 pad[3];
    u32 capacity;
    u32 count;
    u32 history;  // five-word records; the allocation starts one word before
};
static_assert(offsetof(TimedSampler, previous_ms) == 24 && offsetof(TimedSampler, history) == 44);

struct SampleRecord {
    u32 interval;
    u32 a;
    u32 b;
    u32 value;
    u32 spare;
};
static_assert(sizeof(SampleRecord) == 20);

// The sampler's queue: a fresh, empty history of `capacity` records (none for 0 or less), and
// the oldest records, at most `max`, copied to `out` and dropped; the number copied.
void sampler_set_queue(u32 sampler, s32 capacity, u32 sp);
u32 sampler_read_queue(u32 sampler, s32 max, u32 out);

// ---- lifecycle events ----

// Application events (category 6) that the hub subscribes; the created event is sent at attach.
constexpr u32 LIFECYCLE_APP_CREATED = 0xA0006;
// Framework events the hub sends with each notification of its listeners.
constexpr u32 LIFECYCLE_EVENT_CREATED = 0x20106;
constexpr u32 LIFECYCLE_EVENT_STARTED = 0x40106;
constexpr u32 LIFECYCLE_EVENT_RESUMED = 0x60106;
constexpr u32 LIFECYCLE_EVENT_PAUSED = 0x80106;  // the resumed event + 0x20000
constexpr u32 LIFECYCLE_EVENT_STOPPED = 0xA0106;
constexpr u32 LIFECYCLE_EVENT_ENDING = 0x106;

// ---- host-resident vtables of this layer ----
extern u32 vt_EventBus[];
extern u32 vt_ListenerListFirst[];
extern u32 vt_ListenerListSecond[];
extern u32 vt_ListenerListHub[];
extern u32 vt_ListenerModule[];
extern u32 vt_LifecycleHub[];
extern u32 vt_LifecycleHubListener[];
extern u32 vt_StreamSource[];
extern u32 vt_TimedSampler[];
extern u32 vt_KernelModule[];
extern u32 vt_KernelModuleIface[];

// ---- the kernel's state ----
extern KernelState g_kernel;
// Orientation of the display as the kernel last read or set it.
extern u32 g_kernel_orientation;

// Storage size of the text engine object.
constexpr u32 TEXT_ENGINE_SIZE = 13336;

// Storage size of the GL ES renderer object (owned by the rendering layer).
constexpr u32 GLES_RENDERER_SIZE = 1172;

// Fills a two-word handle with the object and a 20-byte control block of the given class that
// holds and disposes of it (the block is null when its allocation fails).
void make_shared_handle(u32 handle, u32 obj, u32 control_vtable, u32 sp);
// Releases the SharedPtr at `handle` (nothing for a handle without a control block).
void release_shared_ptr(u32 handle, u32 sp);

// ---- listener list operations shared by the list owners of this layer ----
void listener_list_add(u32 list, u32 listener, u32 sp);               // unless null or present
void listener_list_remove(u32 list, u32 listener);                    // nulls the entry, counts it
void listener_list_compact(u32 list);                                 // drops the null entries
void listener_list_destroy(u32 list, u32 sp);                         // compacts and frees the storage
void listener_list_notify(u32 list, u32 slot, u32 a, u32 b, u32 sp);  // walk by index
