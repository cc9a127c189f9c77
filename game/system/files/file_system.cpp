// The file-system service: one virtual tree of UTF-16 paths over mounted providers. A request's
// path is normalised, the mount that governs it is found in the directory tree, the path is
// rewritten into the provider's real path and the provider does the work. Opening for reading
// tries the name variants first. Also the singleton, its holder and the mount table.
#include "game/system/files/file_system.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "game/core/static_objects.h"
#include "game/system/files/path_ops.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

// A control block that owns nothing (owned by the static service unit).
extern u32 vt_StaticServiceControlBlock[3];
// {manager, invoker} of the two callables handed to providers.
extern u32 vt_FsListingCallback[2];
extern u32 vt_FsMergeCallback[2];

namespace {

// Data of the service.
constexpr char16_t kLogChannelName[] = u"FileSystem";
// The variant text is formatted from this format text (it has no conversions).
constexpr char16_t kVariantFormat[] = u"hd";
constexpr float kVariantScaleBound = 1.0f;

constexpr u32 NODE_ALIGN = 4;
constexpr u32 NULL_BLOCK_SIZE = 16;
constexpr u32 LISTING_CALLABLE_SIZE = 16;
constexpr u32 OP_COPY = 0, OP_MOVE = 1, OP_DESTROY = 2;

// An ARM pointer to member: bit 0 of the adjustment selects a call through the vtable.
struct MemberRef {
    u32 function;
    u32 adjustment;
};

// The listing callable: appends each listed name to the bound node.
struct ListingCallable {
    MemberRef member;
    u32 node;
    u32 spare;
};
static_assert(sizeof(ListingCallable) == LISTING_CALLABLE_SIZE);

// The merge context and callable: merges each listed name into the bound node.
struct MergeCallable {
    MemberRef member;
    u32 service;
    u32 node;
    u32 mount;
    WString virtual_dir;
    WString real_dir;
};
static_assert(offsetof(MergeCallable, virtual_dir) == 20 && sizeof(MergeCallable) == 60);

// The name predicate of the child searches.
struct NamePredicate {
    MemberRef member;
    WString name;
};

FileSystem& fs_at(u32 a) { return ref<FileSystem>(a); }
FsNode& node_at(u32 a) { return ref<FsNode>(a); }
FsMount& mount_at(u32 a) { return ref<FsMount>(a); }

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }
u32 allocate(u32 size, u32 sp) {
    return gallocator_aligned(default_allocator(sp), size, 0, 0, NODE_ALIGN, 0, sp);
}
void release(u32 block, u32 sp) { gallocator_free(default_allocator(sp), block, 0, sp); }

u32 code_address(fn_t fn) { return guest_addr_of(fn) + g_base; }

// ---- strings ----

void copy_string(WString& dst, const WString& src, u32 sp) {
    dst.alloc[0] = src.alloc[0];
    dst.alloc[1] = src.alloc[1];
    f_0003dbb0(gaddr(&dst), src.begin, src.end, 0, sp);
}
void make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + path_text_units(text)), 0, sp);
}
void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

bool same_text(const WString& a, const WString& b) {
    const u32 n = wstring_length(a);
    return n == wstring_length(b) && std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), 2 * n) == 0;
}
bool is_text(const WString& s, const char16_t* text) {
    const u32 n = path_text_units(text);
    return wstring_length(s) == n && std::memcmp(ptr<void>(s.begin), text, 2 * n) == 0;
}
bool starts_with(const WString& s, const WString& prefix) {
    const u32 n = wstring_length(prefix);
    return wstring_length(s) >= n && std::memcmp(ptr<void>(s.begin), ptr<void>(prefix.begin), 2 * n) == 0;
}

// A listed entry name becomes one node of the tree: it must be a single component that neither
// stays nor climbs (a provider could otherwise lead a merge outside its real root).
bool usable_entry_name(const WString& name) {
    if (wstring_length(name) == 0 || is_text(name, PATH_CURRENT_DIR) || is_text(name, PATH_PARENT_DIR))
        return false;
    for (u32 i = 0; i < wstring_length(name); i++)
        if (ref<u16>(name.begin + 2 * i) == u'/') return false;
    return true;
}

// A normalised copy of a caller's path; false (and nothing to free) when it is too long.
bool normalise(WString& out, u32 path, u32 sp) {
    if (wstring_length(ref<WString>(path)) > FS_MAX_PATH_UNITS) return false;
    f_00353854(gaddr(&out), path, 0, 0, sp);
    return true;
}

// ---- member calls and callback holders ----

u64 call_member(const MemberRef& m, u32 object, u32 a, u32 b, u32 c, u32 sp) {
    const u32 self = object + u32(s32(m.adjustment) >> 1);
    const u32 target = (m.adjustment & 1) ? ref<u32>(ref<u32>(self) + m.function) : m.function;
    return call_ind(target, self, a, b, c, sp);
}

void destroy_holder(CallbackHolder& h, u32 sp) {
    if (h.manager && ref<u32>(h.manager & ~1u))
        call_ind(ref<u32>(h.manager & ~1u), gaddr(h.storage), gaddr(h.storage), OP_DESTROY, 0, sp);
    h.manager = 0;
}
void invoke_holder(const CallbackHolder& h, u32 arg, u32 sp) {
    if (h.manager) call_ind(ref<u32>((h.manager & ~1u) + 4), gaddr(h.storage), arg, 0, 0, sp);
}

// ---- provider calls ----

u32 provider_of(u32 mount) { return mount_at(mount).provider.obj; }
u32 provider_slot(u32 provider, u32 slot) { return ref<u32>(ref<u32>(provider) + 4 * slot); }

// Opening slots return their SharedPtr through a result pointer that precedes the provider.
void provider_open(u32 result, u32 mount, u32 slot, u32 path, u32 sp) {
    call_ind(provider_slot(provider_of(mount), slot), result, provider_of(mount), path, 0, sp);
}
bool provider_describe(u32 mount, u32 path, FsInfo& info, u32 sp) {
    return lo32(vcall(provider_of(mount), PROVIDER_SLOT_DESCRIBE, path, gaddr(&info), 0, sp)) != 0;
}

// The provider-side path of a normalised path under the mount; false when the path does not
// lie under the mount path.
bool provider_path(WString& out, u32 mount, const WString& path, u32 sp) {
    const FsMount& m = mount_at(mount);
    if (!starts_with(path, m.mount_path)) return false;
    f_0035d9b4(gaddr(&out), 0, mount, gaddr(&path), sp);
    return true;
}

// {null, a fresh control block}: what callers get for a path no mount serves.
void null_result(u32 result, u32 sp) {
    auto& r = ref<SharedPtr>(result);
    r = {0, 0};
    if (u32 block = lo32(f_0027e8e8(NULL_BLOCK_SIZE, 0, 0, 0, sp))) {
        ref<SharedControlBlock>(block) = {gaddr(vt_StaticServiceControlBlock), 1, 1, NULL_BLOCK_SIZE, 0, 0};
        r.ctrl = block;
    }
}

// The governing node's mount and the provider path of a caller's path; 0 when none serves it.
u32 resolve(u32 service, u32 path, WString& real, u32 sp) {
    WString normal{};
    if (!normalise(normal, path, sp)) return 0;
    u32 mount = 0;
    const u32 node = lo32(f_0035ef1c(service, gaddr(&normal), 0, 0, sp));
    if (node && node_at(node).mount && provider_path(real, node_at(node).mount, normal, sp))
        mount = node_at(node).mount;
    free_string(normal, sp);
    return mount;
}

// ---- nodes ----

u32 child_count(const FsNode& n) { return (n.children_end - n.children_begin) / 4; }
u32 child_at(const FsNode& n, u32 i) { return ref<u32>(n.children_begin + 4 * i); }

u32 new_node(u32 parent, const WString& name, u32 mount, u32 sp) {
    const u32 node = allocate(sizeof(FsNode), sp);
    if (!node) return 0;
    f_0035cc64(node, gaddr(&name), 0, 0, sp);
    node_at(node).parent = parent;
    node_at(node).mount = mount;
    FsNode& p = node_at(parent);
    f_0035cd00(parent + offsetof(FsNode, children_begin), p.children_end, gaddr(&node), 0, sp);
    return node;
}

// The first child whose name the predicate accepts, or 0.
u32 find_child(u32 node, const WString& name, u32 sp) {
    NamePredicate pred{};
    f_0035d15c(gaddr(&pred), gaddr(&name), 0, 0, sp);
    u32 found = 0;
    const FsNode& n = node_at(node);
    for (u32 i = 0; i < child_count(n) && !found; i++) {
        const u32 child = child_at(n, i);
        if (lo32(call_member(pred.member, gaddr(&pred.name), child, 0, 0, sp))) found = child;
    }
    free_string(pred.name, sp);
    return found;
}

void free_node(u32 node, u32 sp) {
    FsNode& n = node_at(node);
    if (n.children_begin) f_0027e644(n.children_begin, 0, 0, 0, sp);
    free_string(n.name, sp);
    release(node, sp);
}

// Lists the real directory through the mount's provider, merging every entry into the node.
void merge_listing(u32 service, u32 node, u32 mount, u32 real_dir, u32 virtual_dir, u32 sp) {
    MergeCallable context{};
    f_0035d724(gaddr(&context), service, node, mount, StackArgs(sp, {virtual_dir, real_dir}).sp);
    CallbackHolder holder{};
    f_0035e3b4(gaddr(&holder), gaddr(&context), 0, 0, sp);
    vcall(provider_of(mount), PROVIDER_SLOT_LIST, real_dir, gaddr(&holder), 0, sp);
    destroy_holder(holder, sp);
    free_string(context.virtual_dir, sp);
    free_string(context.real_dir, sp);
}

// ---- the singleton ----

u32 g_fs_guard;
FsHolder g_fs_holder;

}  // namespace

GUEST_TABLE(vt_FileSystem, f_0035ce74, f_0035cf40, f_0035f6f4, f_0035f6dc, f_0035f6c4, f_0035f21c,
            f_0035f014);
GUEST_TABLE(vt_FsHolder, f_0035caac, f_0035ccb0, f_0035ca04);
GUEST_TABLE(vt_FsListingCallback, f_0035ca38, f_0035c978);
GUEST_TABLE(vt_FsMergeCallback, f_0035edcc, f_0035c9cc);

u32 file_system_holder_addr() { return gaddr(&g_fs_holder); }

bool fs_provider_path(u32 path, WString& out, u32 sp) {
    const u32 service = lo32(f_0035df54(0, 0, 0, 0, sp));
    return service && resolve(service, path, out, sp) != 0;
}

// Instance (): the service, made on the first call.
GUEST_FN(f_0035df54) {
    const u32 holder = gaddr(&g_fs_holder);
    if (!(__atomic_load_n(&g_fs_guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_fs_guard), 0, 0, 0, sp))) {
        u32 service = allocate(sizeof(FileSystem), sp);
        if (service) service = lo32(f_0035dd38(service, 0, 0, 0, sp));
        f_003582a4(holder, 0, 0, 0, sp);
        g_fs_holder.base.vtable = gaddr(vt_FsHolder);
        g_fs_holder.service = service;
        imp___cxa_guard_release(gaddr(&g_fs_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(holder, vt_FsHolder[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(g_fs_holder.service);
}

// Holder destructor: the service goes first, then the static-object base.
GUEST_FN(f_0035caac) {
    f_0035ca04(r0, 0, 0, 0, sp);
    return f_00358234(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0035ccb0) {
    f_0035caac(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
// Holder: deletes the held service and forgets it.
GUEST_FN(f_0035ca04) {
    FsHolder& h = ref<FsHolder>(r0);
    if (h.service) vcall(h.service, 1, 0, 0, 0, sp);
    h.service = 0;
    return ret(r0);
}

// ---- construction and teardown ----

// Constructor (service): log channel, empty lists and root; one variant on high-scale displays.
GUEST_FN(f_0035dd38) {
    FileSystem& fs = fs_at(r0);
    fs.vtable = gaddr(vt_FileSystem);
    WString name{};
    make_string(name, kLogChannelName, sp);
    const u32 sink = lo32(f_003237a8(0, 0, 0, 0, sp));
    f_00324424(r0 + offsetof(FileSystem, log), gaddr(&name), sink, 1, StackArgs(sp, {0}).sp);
    free_string(name, sp);
    fs.variants = {gaddr(&fs.variants), gaddr(&fs.variants)};
    fs.word216 = 0;
    fs.mounts = {gaddr(&fs.mounts), gaddr(&fs.mounts)};
    WString empty{};
    make_string(empty, u"", sp);
    f_0035cc64(r0 + offsetof(FileSystem, root), gaddr(&empty), 0, 0, sp);

    const float scale = asf(lo32(f_00372ff0(lo32(f_00373780(0, 0, 0, 0, sp)), 0, 0, 0, sp)));
    if (scale > kVariantScaleBound) {
        WString variant{};
        make_string(variant, u"", sp);
        f_0009e314(gaddr(&variant), gaddr(kVariantFormat), 0, 0, sp);
        f_0035cf5c(r0, gaddr(&variant), 0, 0, sp);
        free_string(variant, sp);
    }
    return ret(r0);
}

// Destructor (service).
GUEST_FN(f_0035ce74) {
    FileSystem& fs = fs_at(r0);
    fs.vtable = gaddr(vt_FileSystem);
    f_0035cb8c(r0, 0, 0, 0, sp);
    free_string(fs.root.name, sp);
    const u32 head = gaddr(&fs.variants);
    for (u32 v = fs.variants.next; v != head;) {
        const u32 next = ref<FsVariant>(v).next;
        free_string(ref<FsVariant>(v).text, sp);
        f_0027e644(v, 0, 0, 0, sp);
        v = next;
    }
    fs.variants = {head, head};
    f_00323c04(r0 + offsetof(FileSystem, log), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0035cf40) {
    f_0035ce74(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Add variant (service, text): a copy goes to the front of the list.
GUEST_FN(f_0035cf5c) {
    FileSystem& fs = fs_at(r0);
    const u32 v = lo32(f_0027e8e8(sizeof(FsVariant), 0, 0, 0, sp));
    if (!v) return ret(0);
    FsVariant& n = ref<FsVariant>(v);
    copy_string(n.text, ref<WString>(r1), sp);
    n.prev = gaddr(&fs.variants);
    n.next = fs.variants.next;
    ref<FsVariant>(fs.variants.next).prev = v;
    fs.variants.next = v;
    return ret(v);
}

// Teardown (service): every node below the root, then every mount record.
GUEST_FN(f_0035cb8c) {
    FileSystem& fs = fs_at(r0);
    f_0035caf4(r0 + offsetof(FileSystem, root), 0, 0, 0, sp);
    fs.root.mount = 0;
    const u32 head = gaddr(&fs.mounts);
    while (fs.mounts.next != head) {
        const u32 m = fs.mounts.next;
        FsMount& rec = mount_at(m);
        fs.mounts.next = rec.next;
        ref<FsMount>(rec.next).prev = head;
        free_string(rec.real_root, sp);
        free_string(rec.mount_path, sp);
        shared_release(rec.provider, sp);
        release(m, sp);
    }
    return ret(r0);
}

// Delete descendants (node): depth first; the node's child array is left empty.
GUEST_FN(f_0035caf4) {
    FsNode& n = node_at(r0);
    for (u32 i = 0; i < child_count(n); i++) {
        const u32 child = child_at(n, i);
        f_0035caf4(child, 0, 0, 0, sp);
        free_node(child, sp);
    }
    if (n.children_begin) f_0027e644(n.children_begin, 0, 0, 0, sp);
    n.children_begin = n.children_end = n.children_cap = 0;
    return ret(r0);
}

// ---- nodes ----

// Node constructor (storage, name): a copy of the name, every other word 0.
GUEST_FN(f_0035cc64) {
    std::memset(ptr<void>(r0), 0, sizeof(FsNode));
    copy_string(node_at(r0).name, ref<WString>(r1), sp);
    return ret(r0);
}

// Insert into a child array (array, position, pointer to the new element): full storage doubles.
GUEST_FN(f_0035cd00) {
    u32* a = ptr<u32>(r0);  // {begin, end, capacity end}
    const u32 element = ref<u32>(r2);
    if (a[1] != a[2]) {
        std::memmove(ptr<void>(r1 + 4), ptr<void>(r1), a[1] - r1);
        ref<u32>(r1) = element;
        a[1] += 4;
        return ret(r0);
    }
    const u32 old_bytes = a[1] - a[0];
    const u32 bytes = old_bytes < 4 ? 4 : 2 * old_bytes;
    const u32 storage = lo32(f_0027e8e8(bytes, 0, 0, 0, sp));
    if (!storage) return ret(0);
    const u32 head = r1 - a[0];
    if (a[0]) std::memmove(ptr<void>(storage), ptr<void>(a[0]), head);
    ref<u32>(storage + head) = element;
    if (a[0]) std::memmove(ptr<void>(storage + head + 4), ptr<void>(r1), old_bytes - head);
    if (a[0]) f_0027e644(a[0], 0, 0, 0, sp);
    a[0] = storage;
    a[1] = storage + old_bytes + 4;
    a[2] = storage + bytes;
    return ret(r0);
}

// Name equals (name, node): lengths, then the units.
GUEST_FN(f_0035ce30) { return ret(same_text(ref<WString>(r0), node_at(r1).name) ? 1 : 0); }

// Child by component (service, node, component): "." stays, ".." climbs (never above the root).
GUEST_FN(f_0035d2cc) {
    const WString& component = ref<WString>(r2);
    if (is_text(component, PATH_CURRENT_DIR)) return ret(r1);
    if (is_text(component, PATH_PARENT_DIR)) return ret(node_at(r1).parent ? node_at(r1).parent : r1);
    return ret(find_child(r1, component, sp));
}

// Find or create child (service, node, name).
GUEST_FN(f_0035d574) {
    const u32 found = find_child(r1, ref<WString>(r2), sp);
    return ret(found ? found : new_node(r1, ref<WString>(r2), 0, sp));
}

// Listing callback (node, name): a new child that inherits the node's pending mount.
GUEST_FN(f_0035d03c) {
    const WString& name = ref<WString>(r1);
    if (!usable_entry_name(name)) return ret(0);
    return ret(new_node(r0, name, node_at(r0).mount, sp));
}

// Node lookup (service, normalised path): the node whose pending mount governs the path, the
// virtual directory it names, or null.
GUEST_FN(f_0035ef1c) {
    FileSystem& fs = fs_at(r0);
    u32 node = gaddr(&fs.root);
    if (fs.root.mount) return ret(node);
    PathIterator it{};
    f_00353090(gaddr(&it), r1, 0, 0, sp);
    while (node && !node_at(node).mount && lo32(f_00353070(gaddr(&it), 0, 0, 0, sp))) {
        WString part{};
        f_00353158(gaddr(&part), gaddr(&it), 0, 0, sp);
        node = lo32(f_0035d2cc(r0, node, gaddr(&part), 0, sp));
        free_string(part, sp);
    }
    free_string(it.path, sp);
    return ret(node);
}

// Get or create node (service, normalised path), with all its ancestors.
GUEST_FN(f_0035dc54) {
    const WString& path = ref<WString>(r1);
    if (is_text(path, PATH_ROOT)) return ret(r0 + offsetof(FileSystem, root));
    WString parent_path{};
    f_003536e8(gaddr(&parent_path), r1, 0, 0, sp);
    u32 node = 0;
    if (!same_text(parent_path, path)) node = lo32(f_0035dc54(r0, gaddr(&parent_path), 0, 0, sp));
    if (node) {
        if (node_at(node).mount) f_0035dac0(r0, node, gaddr(&parent_path), 0, sp);
        WString name{};
        f_003531e8(gaddr(&name), r1, 0, 0, sp);
        node = lo32(f_0035d574(r0, node, gaddr(&name), 0, sp));
        free_string(name, sp);
    }
    free_string(parent_path, sp);
    return ret(node);
}

// List a node through its pending mount (service, node, node path), then clear the mount.
GUEST_FN(f_0035dac0) {
    FsNode& n = node_at(r1);
    if (!n.mount) return ret(0);
    WString real{};
    if (provider_path(real, n.mount, ref<WString>(r2), sp)) {
        auto* block = ptr<ListingCallable>(lo32(f_0027e8e8(LISTING_CALLABLE_SIZE, 0, 0, 0, sp)));
        if (block) {
            *block = {};
            f_0035c968(gaddr(&block->member), code_address(f_0035d03c), 0, 0, sp);
            block->node = r1;
            CallbackHolder holder{gaddr(vt_FsListingCallback), {gaddr(block), 0, 0}};
            vcall(provider_of(n.mount), PROVIDER_SLOT_LIST, gaddr(&real), gaddr(&holder), 0, sp);
            destroy_holder(holder, sp);
        }
        free_string(real, sp);
    }
    node_at(r1).mount = 0;
    return ret(1);
}

// Attach (service, node, mount, real path; stack: virtual path): merges into a node that already
// holds content, else the node's pending mount becomes the mount.
GUEST_FN(f_0035e598) {
    const u32 service = r0, node = r1, mount = r2, real = r3, virt = stack_arg(sp, 0);
    const u32 previous = node_at(node).mount;
    if (previous) {
        FsInfo info{};
        WString old_real{};
        bool merge = false;
        if (provider_path(old_real, previous, ref<WString>(virt), sp)) {
            merge = provider_describe(previous, gaddr(&old_real), info, sp) && info.is_directory;
            free_string(old_real, sp);
        }
        if (merge) {
            f_0035dac0(service, node, virt, 0, sp);
            merge_listing(service, node, mount, real, virt, sp);
            // A directory that neither provider would list (the disk provider does not enter a
            // path that ends in a link) leaves the node with no content and no mount: the new
            // mount then serves it, as it would serve a node it found empty.
            if (!child_count(node_at(node)) && !node_at(node).mount) node_at(node).mount = mount;
        } else {
            node_at(node).mount = mount;
        }
    } else if (child_count(node_at(node))) {
        merge_listing(service, node, mount, real, virt, sp);
    } else {
        node_at(node).mount = mount;
    }
    return ret(1);
}

// Merge one listed entry (service, node, mount, real directory; stack: virtual directory, name).
GUEST_FN(f_0035e9e4) {
    const u32 service = r0, node = r1, mount = r2;
    const WString& real_dir = ref<WString>(r3);
    const u32 virtual_dir = stack_arg(sp, 0), name = stack_arg(sp, 1);
    if (!usable_entry_name(ref<WString>(name))) return ret(0);
    WString real{};
    f_00353500(gaddr(&real), gaddr(&real_dir), name, 0, sp);
    FsInfo info{};
    provider_describe(mount, gaddr(&real), info, sp);
    const u32 child = lo32(f_0035d574(service, node, name, 0, sp));
    if (child && info.is_directory) {
        WString virt{};
        f_00353500(gaddr(&virt), virtual_dir, name, 0, sp);
        f_0035e598(service, child, mount, gaddr(&real), StackArgs(sp, {gaddr(&virt)}).sp);
        free_string(virt, sp);
    } else if (child) {
        if (!node_at(child).mount) f_0035caf4(child, 0, 0, 0, sp);
        node_at(child).mount = mount;
    }
    free_string(real, sp);
    return ret(1);
}

// Provider path (result, service, mount, normalised path): the real root, or the real root joined
// with what follows the mount path.
GUEST_FN(f_0035d9b4) {
    const FsMount& m = mount_at(r2);
    const WString& path = ref<WString>(r3);
    if (same_text(path, m.mount_path)) {
        copy_string(ref<WString>(r0), m.real_root, sp);
        return ret(r0);
    }
    WString rest{};
    const u32 skip = wstring_length(m.mount_path) < wstring_length(path) ? wstring_length(m.mount_path) : 0;
    rest.alloc[0] = path.alloc[0];
    rest.alloc[1] = path.alloc[1];
    f_0003dbb0(gaddr(&rest), path.begin + 2 * skip, path.end, 0, sp);
    f_00353500(r0, gaddr(&m.real_root), gaddr(&rest), 0, sp);
    free_string(rest, sp);
    return ret(r0);
}

// ---- mounting ----

// Mount (service, provider SharedPtr, real root, mount path): 1 when attached, 0 for a path that
// is too long or memory that ran out.
GUEST_FN(f_0035ebdc) {
    FileSystem& fs = fs_at(r0);
    WString path{};
    if (!normalise(path, r3, sp)) return ret(0);
    const u32 m = allocate(sizeof(FsMount), sp);
    u32 result = 0;
    if (m) {
        FsMount& rec = mount_at(m);
        std::memset(&rec, 0, sizeof(FsMount));
        shared_copy(rec.provider, ref<SharedPtr>(r1));
        copy_string(rec.real_root, ref<WString>(r2), sp);
        copy_string(rec.mount_path, path, sp);
        rec.next = gaddr(&fs.mounts);
        rec.prev = fs.mounts.prev;
        ref<FsMount>(fs.mounts.prev).next = m;
        fs.mounts.prev = m;
        if (const u32 node = lo32(f_0035dc54(r0, gaddr(&path), 0, 0, sp)))
            result = lo32(
                f_0035e598(r0, node, m, gaddr(&rec.real_root), StackArgs(sp, {gaddr(&rec.mount_path)}).sp));
    }
    free_string(path, sp);
    return ret(result);
}

// Mount table (): the disk provider at every directory pair of the global text provider, each
// first text taken below the provider's base directory.
GUEST_FN(f_00350c94) {
    const u32 service = lo32(f_0035df54(0, 0, 0, 0, sp));
    if (!service) return ret(0);
    const u32 table = lo32(f_00348200(0, 0, 0, 0, sp)) + 4;
    const u32 begin = ref<u32>(table), end = ref<u32>(table + 4);
    for (u32 pair = begin; pair + 8 <= end; pair += 8) {
        SharedPtr provider{};
        f_003730dc(gaddr(&provider), 0, 0, 0, sp);
        WString base{}, first{}, second{}, root{};
        f_003738d4(gaddr(&base), 0, 0, 0, sp);
        make_string(first, ptr<char16_t>(ref<u32>(pair)), sp);
        make_string(second, ptr<char16_t>(ref<u32>(pair + 4)), sp);
        f_00353500(gaddr(&root), gaddr(&base), gaddr(&first), 0, sp);
        f_0035ebdc(service, gaddr(&provider), gaddr(&root), gaddr(&second), sp);
        for (WString* s : {&base, &first, &second, &root}) free_string(*s, sp);
        shared_release(provider, sp);
    }
    return ret(1);
}

// ---- requests ----

// Open for reading (result, service, path): each variant first, then the plain name.
GUEST_FN(f_0035f6f4) {
    FileSystem& fs = fs_at(r1);
    WString real{};
    const u32 mount = resolve(r1, r2, real, sp);
    if (!mount) {
        null_result(r0, sp);
        return ret(r0);
    }
    auto& result = ref<SharedPtr>(r0);
    const u32 head = gaddr(&fs.variants);
    for (u32 v = fs.variants.next; v != head; v = ref<FsVariant>(v).next) {
        WString name{};
        f_00353300(gaddr(&name), gaddr(&real), gaddr(&ref<FsVariant>(v).text), 0, sp);
        SharedPtr opened{0, 0};
        provider_open(gaddr(&opened), mount, PROVIDER_SLOT_READ, gaddr(&name), sp);
        free_string(name, sp);
        if (opened.obj) {
            result = opened;
            free_string(real, sp);
            return ret(r0);
        }
        shared_release(opened, sp);
    }
    provider_open(r0, mount, PROVIDER_SLOT_READ, gaddr(&real), sp);
    free_string(real, sp);
    return ret(r0);
}

// Open for writing (result, service, path, mode): mode 0 through slot 3, any other through 4.
GUEST_FN(f_0035f444) {
    WString real{};
    const u32 mount = resolve(r1, r2, real, sp);
    if (!mount) {
        null_result(r0, sp);
        return ret(r0);
    }
    provider_open(r0, mount, r3 == 0 ? PROVIDER_SLOT_WRITE : PROVIDER_SLOT_WRITE_MODE1, gaddr(&real), sp);
    free_string(real, sp);
    return ret(r0);
}
GUEST_FN(f_0035f6dc) { return f_0035f444(r0, r1, r2, 0, sp); }
GUEST_FN(f_0035f6c4) { return f_0035f444(r0, r1, r2, 1, sp); }

// List (service, path, CallbackHolder): through the mount, or the children of a virtual directory.
GUEST_FN(f_0035f21c) {
    WString normal{};
    if (!normalise(normal, r1, sp)) return ret(0);
    const u32 node = lo32(f_0035ef1c(r0, gaddr(&normal), 0, 0, sp));
    if (node && node_at(node).mount) {
        WString real{};
        const u32 mount = node_at(node).mount;
        if (provider_path(real, mount, normal, sp)) {
            vcall(provider_of(mount), PROVIDER_SLOT_LIST, gaddr(&real), r2, 0, sp);
            free_string(real, sp);
        }
    } else if (node) {
        const FsNode& n = node_at(node);
        for (u32 i = 0; i < child_count(n); i++) invoke_holder(ref<CallbackHolder>(r2), child_at(n, i), sp);
    }
    free_string(normal, sp);
    return ret(0);
}

// Describe (service, path, info): 1 when the path exists.
GUEST_FN(f_0035f014) {
    WString normal{};
    if (!normalise(normal, r1, sp)) return ret(0);
    u32 result = 0;
    const u32 node = lo32(f_0035ef1c(r0, gaddr(&normal), 0, 0, sp));
    if (node && node_at(node).mount) {
        WString real{};
        const u32 mount = node_at(node).mount;
        if (provider_path(real, mount, normal, sp)) {
            result = lo32(vcall(provider_of(mount), PROVIDER_SLOT_DESCRIBE, gaddr(&real), r2, 0, sp));
            free_string(real, sp);
        }
    } else if (node) {
        ref<FsInfo>(r2).is_directory = 1;
        result = 1;
    }
    free_string(normal, sp);
    return ret(result);
}

// ---- callback plumbing ----

// Member reference (reference, function, adjustment).
GUEST_FN(f_0035c968) {
    ref<MemberRef>(r0) = {r1, r2};
    return ret(r0);
}

// An empty operation of the service's callable classes.
GUEST_FN(f_0035ca34) { return ret(r0, r1); }

// Name predicate (predicate, name): the name test bound to a copy of the name.
GUEST_FN(f_0035d15c) {
    auto& p = ref<NamePredicate>(r0);
    f_0035c968(gaddr(&p.member), code_address(f_0035ce30), 0, 0, sp);
    copy_string(p.name, ref<WString>(r1), sp);
    return ret(r0);
}

// Listing callable: invoke (storage, name), manage (destination, source, operation).
GUEST_FN(f_0035c978) {
    const auto& c = ref<ListingCallable>(ref<u32>(r0));
    return call_member(c.member, c.node, r1, 0, 0, sp);
}
GUEST_FN(f_0035ca38) {
    if (r2 == OP_COPY) {
        const u32 block = lo32(f_0027e8e8(LISTING_CALLABLE_SIZE, 0, 0, 0, sp));
        if (block) ref<ListingCallable>(block) = ref<ListingCallable>(ref<u32>(r1));
        ref<u32>(r0) = block;
    } else if (r2 == OP_MOVE) {
        ref<u32>(r0) = ref<u32>(r1);
    } else if (r2 == OP_DESTROY) {
        f_0027e644(ref<u32>(r0), 0, 0, 0, sp);
    }
    return ret(0);
}

// Merge callable: invoke (storage, name), manage (destination, source, operation).
GUEST_FN(f_0035c9cc) {
    auto& c = ref<MergeCallable>(ref<u32>(r0));
    StackArgs out(sp, {gaddr(&c.virtual_dir), r1});
    return call_member(c.member, c.service, c.node, c.mount, gaddr(&c.real_dir), out.sp);
}
GUEST_FN(f_0035edcc) {
    if (r2 == OP_COPY) {
        const u32 block = lo32(f_0027e8e8(sizeof(MergeCallable), 0, 0, 0, sp));
        if (block) {
            const auto& from = ref<MergeCallable>(ref<u32>(r1));
            auto& to = ref<MergeCallable>(block);
            to = from;
            copy_string(to.virtual_dir, from.virtual_dir, sp);
            copy_string(to.real_dir, from.real_dir, sp);
        }
        ref<u32>(r0) = block;
    } else if (r2 == OP_MOVE) {
        ref<u32>(r0) = ref<u32>(r1);
    } else if (r2 == OP_DESTROY) {
        if (const u32 block = ref<u32>(r0)) {
            free_string(ref<MergeCallable>(block).virtual_dir, sp);
            free_string(ref<MergeCallable>(block).real_dir, sp);
            f_0027e644(block, 0, 0, 0, sp);
        }
    }
    return ret(0);
}

// Store the merge callable (holder, context): a heap copy of the context; empty for no context.
GUEST_FN(f_0035e3b4) {
    auto& h = ref<CallbackHolder>(r0);
    h.manager = 0;
    if (ref<MergeCallable>(r1).member.function) f_0035e034(r0, r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0035e034) {
    auto& h = ref<CallbackHolder>(r0);
    const u32 source[1] = {r1};
    f_0035edcc(gaddr(h.storage), gaddr(source), OP_COPY, 0, sp);
    h.manager = h.storage[0] ? gaddr(vt_FsMergeCallback) : 0;
    return ret(r0);
}

// Merge context (context, service, node, mount; stack: virtual directory, real directory): built
// from copies of the two texts.
GUEST_FN(f_0035d724) {
    WString virt{}, real{};
    copy_string(virt, ref<WString>(stack_arg(sp, 0)), sp);
    copy_string(real, ref<WString>(stack_arg(sp, 1)), sp);
    f_0035d3e4(r0, r1, r2, r3, StackArgs(sp, {gaddr(&virt), gaddr(&real)}).sp);
    free_string(virt, sp);
    free_string(real, sp);
    return ret(r0);
}
GUEST_FN(f_0035d3e4) {
    auto& c = ref<MergeCallable>(r0);
    f_0035c968(gaddr(&c.member), code_address(f_0035e9e4), 0, 0, sp);
    c.service = r1;
    c.node = r2;
    c.mount = r3;
    copy_string(c.virtual_dir, ref<WString>(stack_arg(sp, 0)), sp);
    copy_string(c.real_dir, ref<WString>(stack_arg(sp, 1)), sp);
    return ret(r0);
}
