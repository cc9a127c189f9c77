// The ordered maps and sets of the animation and resource utilities (see ordered_tables.h).
#include "game/camera/ordered_tables.h"

#include "game/camera/utility_support.h"

namespace otab {

namespace {

// The compare of the text layer needs a guest stack; the tree's order callback has none.
thread_local u32 t_sp = 0;

// Takes the addresses of two WString keys. The cast to s32 matters: a negative result means
// "before", and an unsigned word would never test below zero. Callers set t_sp first.
bool name_less(u32 a, u32 b) {
    const WString& x = ref<WString>(a);
    const WString& y = ref<WString>(b);
    return s32(lo32(f_0004c248(x.begin, x.end, y.begin, y.end, t_sp))) < 0;
}
bool address_less(u32 a, u32 b) { return ref<u32>(a) < ref<u32>(b); }

NameNode& name_node(u32 n) { return ref<NameNode>(n); }
ObjectNode& object_node(u32 n) { return ref<ObjectNode>(n); }

// Recurses to the right and loops to the left, so the left link has to be read before the node is
// freed.
void free_object_subtree(u32 x, u32 sp) {
    while (x) {
        free_object_subtree(omap::node(x).right, sp);
        const u32 left = omap::node(x).left;
        scene::release(object_node(x).key, sp);
        scene::release(object_node(x).value, sp);
        cu::global_delete(x, sp);
        x = left;
    }
}

}  // namespace

void init(OrderedMapWords& m) {
    m.unused = 0;
    omap::reset(gaddr(&m));
    m.alloc[0] = m.alloc[1] = 0;
}

// In an empty map left refers to the header, which is not a node, hence the size test.
u32 first(const OrderedMapWords& m) { return m.size ? m.left : 0; }

u32 next(const OrderedMapWords& m, u32 node) {
    const u32 n = omap::next(node);
    return n == omap::anchor(gaddr(&m)) ? 0 : n;
}

u32 find_name(const OrderedMapWords& m, u32 name, u32 sp) {
    t_sp = sp;
    const u32 map = gaddr(&m);
    const u32 n = omap::find(map, name, name_less);
    return n == omap::anchor(map) ? 0 : n;
}

u32 insert_name(OrderedMapWords& m, u32 name, u32 sp) {
    t_sp = sp;
    const u32 map = gaddr(&m);
    const omap::Position at = omap::locate_unique(map, name, name_less);
    if (at.found) return at.node;
    const u32 n = cu::global_new(sizeof(NameNode), sp);
    // Nothing is linked yet, so a failed allocation leaves the map as it was.
    if (!n) return 0;
    NameNode& node = name_node(n);
    node.key = WString{};
    cu::wstr_copy(node.key, name, sp);
    node.value = {{0, 0}, 0};
    // goes_left runs name_less again, so the stack is set anew in case the allocation or the key
    // copy changed t_sp.
    t_sp = sp;
    omap::link(map, omap::goes_left(map, at.node, name, name_less), n, at.node);
    return n;
}

void free_name_subtree(u32 x, u32 sp) {
    while (x) {
        free_name_subtree(omap::node(x).right, sp);
        const u32 left = omap::node(x).left;
        shared_release(name_node(x).value.ptr, sp);
        cu::wstr_free(name_node(x).key, sp);
        cu::global_delete(x, sp);
        x = left;
    }
}

void clear_names(OrderedMapWords& m, u32 sp) {
    const u32 root = m.parent;
    // The root is saved first because the reset drops it. Detaching before freeing means that code
    // run by a release finds an empty map, not half-freed nodes.
    omap::reset(gaddr(&m));
    free_name_subtree(root, sp);
}

u32 find_object(const OrderedMapWords& m, u32 key) {
    const u32 map = gaddr(&m);
    // address_less reads its keys through addresses, so the address of the parameter is passed,
    // not the key itself.
    const u32 n = omap::find(map, gaddr(&key), address_less);
    return n == omap::anchor(map) ? 0 : n;
}

u32 insert_object(OrderedMapWords& m, u32 key, u32 value, u32 sp) {
    const u32 map = gaddr(&m);
    const omap::Position at = omap::locate_unique(map, gaddr(&key), address_less);
    // The value passed in is ignored here and gains no reference: inserting K with V1 and then K
    // with V2 leaves V1 stored.
    if (at.found) return at.node;
    const u32 n = cu::global_new(sizeof(ObjectNode), sp);
    if (!n) return 0;
    // References are taken only once the node exists, so the failure return above has none to give
    // back.
    scene::add_ref(key, sp);
    scene::add_ref(value, sp);
    object_node(n).key = key;
    object_node(n).value = value;
    omap::link(map, omap::goes_left(map, at.node, gaddr(&key), address_less), n, at.node);
    return n;
}

void clear_objects(OrderedMapWords& m, u32 sp) {
    const u32 root = m.parent;
    omap::reset(gaddr(&m));
    free_object_subtree(root, sp);
}

}  // namespace otab
