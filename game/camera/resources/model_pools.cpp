// Model pools and model file loading: a registered model keeps its loaded prototype and a list of
// ready copies that scene holders borrow one at a time; model files are read through the
// registry's shared loader with their auxiliary nodes removed; a named part of a registered model
// can be copied. The table lock guards the pools and the file cache, the load lock the reading of
// files; the hand-out marks the copy it gives under the table lock, so that two loader threads
// never borrow one copy.
#include "game/camera/ordered_tables.h"
#include "game/camera/resources/resource_types.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "game/render/file_streams.h"
#include "guest_data.h"

extern u32 vt_ModelPoolBlock[];
GUEST_TABLE(vt_ModelPoolBlock, f_0005f798, f_0005f920, f_000602a8);

namespace {

// Names of the auxiliary nodes a model file may carry for its tools; they are removed on load.
constexpr const char16_t* kAuxiliaryNodes[23] = {
    u"aux_collision", u"aux_bounds",  u"aux_occluder",  u"aux_portal",   u"aux_navmesh", u"aux_locator",
    u"aux_pivot",     u"aux_origin",  u"aux_grid",      u"aux_camera",   u"aux_light",   u"aux_probe",
    u"aux_trigger",   u"aux_hitbox",  u"aux_physics",   u"aux_marker",   u"aux_helper",  u"aux_dummy",
    u"aux_reference", u"aux_preview", u"aux_lod_proxy", u"aux_annotate", u"aux_debug",
};

ResourceRegistry& reg(u32 a) { return ref<ResourceRegistry>(a); }
ModelPool& pool(u32 a) { return ref<ModelPool>(a); }
ModelInstance& instance(u32 a) { return ref<ModelInstance>(a); }

struct NodeList {
    u32 begin, end, cap, alloc;
};

// A new instance over `node` (one reference taken), owned by a fresh handle; {0, 0} on failure.
SharedPtr new_instance(u32 node, u32 sp) {
    const u32 i = cu::alloc_object(sizeof(ModelInstance), sp);
    if (!i) return {0, 0};
    SharedPtr p = cu::shared_plain(i, sp);
    if (!p.ctrl) {
        cu::global_delete(i, sp);
        return {0, 0};
    }
    instance(i).inUse = 0;
    instance(i).node = 0;
    scene::counted_store(instance(i).node, node, sp);
    return p;
}

u32 pool_of(ResourceRegistry& r, u32 path, u32 sp) {
    const u32 node = lo32(f_0005f948(gaddr(&r.modelPools), path, 0, 0, sp));
    if (node == omap::anchor(gaddr(&r.modelPools))) return 0;
    return gaddr(&ref<otab::NameNode>(node).value.ptr);
}

void destroy_pool(u32 p, u32 sp) {
    ModelPool& m = pool(p);
    for (u32 e = m.instances.begin; e != m.instances.end; e += sizeof(SharedSlot)) f_00058740(e, 0, 0, 0, sp);
    if (m.instances.begin) cu::global_delete(m.instances.begin, sp);
    m.instances = {0, 0, 0, 0};
    f_00058740(gaddr(&m.prototype.ptr), 0, 0, 0, sp);
    cu::global_delete(p, sp);
}

}  // namespace

// register (registry, model name, instance count, flags)
GUEST_FN(f_00062c38) {
    ResourceRegistry& r = reg(r0);
    f_00061840(0, 0, 0, 0, sp);
    if (!resources::name_allowed(r1, sp)) return ret(0);
    resources::lock(r.tableLock, sp);
    WString path{};
    resources::join(path, gaddr(&r.modelDirectory), r1, sp);
    if (!pool_of(r, gaddr(&path), sp)) {
        u32 root = 0;
        f_000629b4(gaddr(&root), r0, gaddr(&path), r3, sp);
        SharedPtr prototype = new_instance(root, sp);
        const u32 p = prototype.obj ? cu::alloc_object(sizeof(ModelPool), sp) : 0;
        SharedPtr handle = p ? cu::shared_owning(p, gaddr(vt_ModelPoolBlock), sp) : SharedPtr{0, 0};
        if (handle.ctrl) {
            ModelPool& m = pool(p);
            m.prototype = {prototype, 0};
            m.flags = r3;
            m.instances = {0, 0, 0, 0};
            SharedPtr& slot = ref<SharedPtr>(lo32(f_00061688(gaddr(&r.modelPools), gaddr(&path), 0, 0, sp)));
            SharedPtr old = slot;
            slot = handle;
            f_0005f804(gaddr(&old), 0, 0, 0, sp);
            for (s32 i = 0; i < s32(r2); i++) {
                SharedPtr copy{0, 0};
                f_0006223c(gaddr(&copy), r0, gaddr(&slot), 0, sp);
                if (!copy.obj) break;
                f_0005fc04(gaddr(&m.instances), m.instances.end, gaddr(&copy), 0, sp);
                f_00058740(gaddr(&copy), 0, 0, 0, sp);
            }
        } else {
            if (p) cu::global_delete(p, sp);
            f_00058740(gaddr(&prototype), 0, 0, 0, sp);
        }
        scene::release(root, sp);
    }
    cu::wstr_free(path, sp);
    resources::unlock(r.tableLock, sp);
    return ret(0);
}

// hand-out (out instance handle, registry, full path, share)
GUEST_FN(f_00062574) {
    SharedPtr& out = ref<SharedPtr>(r0);
    ResourceRegistry& r = reg(r1);
    f_00061840(0, 0, 0, 0, sp);
    f_000620f0(0, 0, 0, 0, sp);
    resources::lock(r.tableLock, sp);
    const u32 handle = pool_of(r, r2, sp);
    if (!handle || !ref<SharedPtr>(handle).obj) {
        cu::shared_empty(out, sp);
    } else if (!(r3 & 0xFF)) {
        shared_copy(out, pool(ref<SharedPtr>(handle).obj).prototype.ptr);
    } else {
        ModelPool& m = pool(ref<SharedPtr>(handle).obj);
        u32 chosen = 0;
        for (u32 e = m.instances.begin; e != m.instances.end; e += sizeof(SharedSlot)) {
            const u32 i = ref<SharedPtr>(e).obj;
            if (i && !instance(i).inUse) {
                chosen = e;
                break;
            }
        }
        if (chosen) {
            f_00062464(r1, handle, chosen, 0, sp);
            shared_copy(out, ref<SharedPtr>(chosen));
        } else {
            SharedPtr copy{0, 0};
            f_0006223c(gaddr(&copy), r1, handle, 0, sp);
            if (copy.obj) f_0005fc04(gaddr(&m.instances), m.instances.end, gaddr(&copy), 0, sp);
            out = copy;
        }
        if (out.obj) instance(out.obj).inUse = 1;
        if (!out.ctrl) cu::shared_empty(out, sp);
    }
    resources::unlock(r.tableLock, sp);
    return ret(r0);
}

// read a model file (out counted node, registry, full path, flags): the first root when it is of
// the model-root class, without its auxiliary nodes
GUEST_FN(f_000629b4) {
    ResourceRegistry& r = reg(r1);
    const u32 path = r2, flags = r3;
    f_000620f0(0, 0, 0, 0, sp);
    resources::lock(r.loadLock, sp);
    NodeList read{0, 0, 0, 0};
    if (r.loader.ptr.obj)
        f_0032b260(gaddr(&read), r.loader.ptr.obj, path, (flags & LOAD_READER_OPTION_OFF) ? 0 : 1, sp);
    else
        f_00365a2c(gaddr(&read), path, 0, 0, sp);
    NodeList roots{0, 0, 0, 0};
    f_00061414(gaddr(&roots), gaddr(&read), 0, 0, sp);
    f_0005f7c0(gaddr(&read), 0, 0, 0, sp);
    u32 result = 0;
    const u32 first = roots.begin != roots.end ? ref<u32>(roots.begin) : 0;
    if (first && scene::is_a(first, MODEL_ROOT_CLASS, sp)) {
        result = first;
        scene::add_ref(result, sp);
    }
    // A file that is there but holds no model was named by the reader or is named here.
    if (!result && !report_unusable_file(path, "no-model", sp)) cu::report("missing_model", path);
    if (!(flags & LOAD_KEEP_AUXILIARY_NODES)) f_0005dfc0(result, 0, 0, 0, sp);
    f_0005f7c0(gaddr(&roots), 0, 0, 0, sp);
    resources::unlock(r.loadLock, sp);
    ref<u32>(r0) = result;
    return ret(r0);
}

// remove the auxiliary nodes (root)
GUEST_FN(f_0005dfc0) {
    const u32 root = r0;
    if (!root) return ret(0);
    for (const char16_t* name : kAuxiliaryNodes) {
        cu::LocalText text(name, sp);
        const u32 found = lo32(f_00058e54(text.addr(), root, 1, 0, sp));
        if (!found || found == root) continue;
        const u32 parent = ref<Node>(found).parent;
        if (parent && scenegraph::is_class(parent, CLASS_GROUP, sp)) f_00362528(parent, found, 0, 0, sp);
    }
    return ret(0);
}

// copy of a named part (out counted node, registry, full path, descendant name)
GUEST_FN(f_00063358) {
    ResourceRegistry& r = reg(r1);
    f_00061840(0, 0, 0, 0, sp);
    f_000620f0(0, 0, 0, 0, sp);
    SharedPtr prototype{0, 0};
    resources::lock(r.tableLock, sp);
    const u32 handle = pool_of(r, r2, sp);
    if (handle && ref<SharedPtr>(handle).obj)
        shared_copy(prototype, pool(ref<SharedPtr>(handle).obj).prototype.ptr);
    resources::unlock(r.tableLock, sp);
    u32 result = 0;
    const u32 node = prototype.obj ? instance(prototype.obj).node : 0;
    if (node) {
        const u32 found = lo32(f_00058e54(r3, node, 0, 0, sp));
        if (found) {
            result = lo32(f_00368efc(found, 0, 0, 0, sp));
            scene::add_ref(result, sp);
        }
    }
    f_00058740(gaddr(&prototype), 0, 0, 0, sp);
    ref<u32>(r0) = result;
    return ret(r0);
}

// new copy (out instance handle, registry, pool handle): a duplicate of the prototype's node
GUEST_FN(f_0006223c) {
    SharedPtr& out = ref<SharedPtr>(r0);
    f_000620f0(0, 0, 0, 0, sp);
    const u32 p = ref<SharedPtr>(r2).obj;
    const u32 proto = p ? pool(p).prototype.ptr.obj : 0;
    const u32 source = proto ? instance(proto).node : 0;
    const u32 copy = source ? lo32(f_00368efc(source, 0, 0, 0, sp)) : 0;
    out = new_instance(copy, sp);
    return ret(r0);
}

// prepare a reused copy (registry, pool handle, element): visible and animated again
GUEST_FN(f_00062464) {
    f_000620f0(0, 0, 0, 0, sp);
    const u32 i = ref<SharedPtr>(r2).obj;
    const u32 node = i ? instance(i).node : 0;
    f_00058c14(node, 1, 0, 0, sp);
    f_00058bdc(node, 1, 0, 0, sp);
    return ret(0);
}

// ---- the containers of the pools ----

// lower bound of a path in the pool map, or the map's end
GUEST_FN(f_0005f948) {
    const u32 n = otab::find_name(ref<OrderedMapWords>(r0), r1, sp);
    return ret(n ? n : omap::anchor(r0));
}

// value of a path, inserted empty when absent (answers the value's address)
GUEST_FN(f_00061688) {
    const u32 n = lo32(f_0006099c(r0, 0, r1, 0, sp));
    return ret(n ? gaddr(&ref<otab::NameNode>(n).value.ptr) : 0);
}

// insert with hint (map, hint, key) -> the node of the key
GUEST_FN(f_0006099c) {
    const u64 at = f_000608b8(r0, r2, 0, 0, sp);
    if (hi32(at)) return ret(lo32(at));
    return f_000607b4(r0, lo32(at), r2, 0, sp);
}

// insert position (map, key) -> {existing node, 1} or {parent, 0}
GUEST_FN(f_000608b8) {
    const u32 n = otab::find_name(ref<OrderedMapWords>(r0), r1, sp);
    if (n) return ret(n, 1);
    // The parent is found again by the node insertion: answer the anchor.
    return ret(omap::anchor(r0), 0);
}

// node insertion (map, parent, key) -> the new node, holding an empty value
GUEST_FN(f_000607b4) { return ret(otab::insert_name(ref<OrderedMapWords>(r0), r2, sp)); }

// destroy a subtree of the pool map (root node)
GUEST_FN(f_0005ff68) {
    for (u32 x = r0; x;) {
        f_0005ff68(omap::node(x).right, 0, 0, 0, sp);
        const u32 left = omap::node(x).left;
        auto& n = ref<otab::NameNode>(x);
        f_0005f804(gaddr(&n.value.ptr), 0, 0, 0, sp);
        cu::wstr_free(n.key, sp);
        cu::global_delete(x, sp);
        x = left;
    }
    return ret(0);
}

// swap two maps
GUEST_FN(f_0005f664) {
    OrderedMapWords& a = ref<OrderedMapWords>(r0);
    OrderedMapWords& b = ref<OrderedMapWords>(r1);
    const u32 ra = a.parent, rb = b.parent, sa = a.size, sb = b.size;
    const u32 la = a.left, lb = b.left, xa = a.right, xb = b.right;
    otab::init(a);
    otab::init(b);
    auto adopt = [](OrderedMapWords& m, u32 root, u32 size, u32 left, u32 right) {
        if (!root) return;
        m.parent = root;
        m.left = left;
        m.right = right;
        m.size = size;
        omap::node(root).parent = omap::anchor(gaddr(&m));
    };
    adopt(a, rb, sb, lb, xb);
    adopt(b, ra, sa, la, xa);
    return ret(r0);
}

// insert into the copies list (vector, position, address of a handle): a copy of the handle
GUEST_FN(f_0005fc04) {
    ObjectVector& v = ref<ObjectVector>(r0);
    const u32 index = (r1 - v.begin) / sizeof(SharedSlot);
    if (!cu::slot_vector_push(v, ref<SharedPtr>(r2), sp)) return ret(0);
    // move the new last entry to the position
    const u32 at = v.begin + index * sizeof(SharedSlot);
    SharedSlot last = ref<SharedSlot>(v.end - sizeof(SharedSlot));
    for (u32 e = v.end - sizeof(SharedSlot); e > at; e -= sizeof(SharedSlot))
        ref<SharedSlot>(e) = ref<SharedSlot>(e - sizeof(SharedSlot));
    ref<SharedSlot>(at) = last;
    return ret(at);
}

// assign (destination list, source list) of counted node references
GUEST_FN(f_00061414) {
    NodeList& dst = ref<NodeList>(r0);
    const NodeList& src = ref<NodeList>(r1);
    for (u32 at = src.begin; at != src.end; at += 4) scene::add_ref(ref<u32>(at), sp);
    for (u32 at = dst.begin; at != dst.end; at += 4) scene::release(ref<u32>(at), sp);
    const u32 n = (src.end - src.begin) / 4;
    if (u32(dst.cap - dst.begin) / 4 < n) {
        if (dst.begin) cu::global_delete(dst.begin, sp);
        dst.begin = n ? cu::global_new(4 * n, sp) : 0;
        dst.cap = dst.begin + 4 * n;
        if (!dst.begin) {
            for (u32 at = src.begin; at != src.end; at += 4) scene::release(ref<u32>(at), sp);
            dst.end = dst.cap = 0;
            return ret(r0);
        }
    }
    for (u32 i = 0; i < n; i++) ref<u32>(dst.begin + 4 * i) = ref<u32>(src.begin + 4 * i);
    dst.end = dst.begin + 4 * n;
    return ret(r0);
}

// ---- handles of pools and copies ----

// release a handle to a copy: the last use releases its node and frees it
GUEST_FN(f_00058740) {
    cu::shared_release_with(
        ref<SharedPtr>(r0),
        [](u32 copy, u32 sp) {
            scene::release(instance(copy).node, sp);
            cu::global_delete(copy, sp);
        },
        sp);
    return ret(r0);
}

// release a handle to a pool
GUEST_FN(f_0005f804) {
    cu::shared_release_with(ref<SharedPtr>(r0), destroy_pool, sp);
    return ret(r0);
}

// dispose of the pool a block owns
GUEST_FN(f_000602a8) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) destroy_pool(b.object, sp);
    b.object = 0;
    return ret(r0);
}
