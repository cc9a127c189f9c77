// The model viewer's three choice lists (models, prefabs, materials) and the loading behind them:
// on its first tick the viewer registers one choice binding per list, fills the lists from three
// asset directories, and each list's setter loads the chosen asset (or takes it from the viewer's
// caches), puts it into the viewer's world and makes it the shown object.
#include <string>

#include "game/core/kernel_types.h"
#include "game/shell/app_types.h"
#include "game/shell/asset_names.h"
#include "game/shell/model_viewer.h"
#include "guest_data.h"
#include "protos.h"

// Texts of the lists.
namespace {
constexpr char16_t kModelsBinding[] = u"viewer_models";
constexpr char16_t kPrefabsBinding[] = u"viewer_prefabs";
constexpr char16_t kMaterialsBinding[] = u"viewer_materials";
using assetnames::kModelDir;
constexpr char16_t kPrefabDir[] = u"models";
using assetnames::kMaterialDir;
using assetnames::kMaterialTest;
using assetnames::kModelTest;
constexpr char16_t kMaterialSkip[] = u"_anim";   // a material file name must not contain it
constexpr char16_t kPrefabTest[] = u".m3g";      // a prefab file name contains it ...
constexpr char16_t kPrefabStart[] = u"prefab_";  // ... and starts with this
constexpr char16_t kDefaultName[] = u"(none)";   // the names before anything was chosen
constexpr char16_t kPanelElement[] = u"viewer_panel";
constexpr char16_t kShadowMarker[] = u"_shadow";  // models with a baked shadow node ...
constexpr char16_t kShadowNode[] = u"shadow";     // ... lose it
constexpr char16_t kMaterialPrefix[] = u"materials/";
constexpr char16_t kMaterialsField[] = u"materials";
constexpr char16_t kMaterialClass[] = u"Material";
constexpr char16_t kNoMaterial[] = u"(no material)";
constexpr float kMaterialScale = 1.0f;
constexpr u32 FS_SLOT_FOR_EACH_FILE = 5;  // (path, CallbackHolder taking a file name)
}  // namespace

GUEST_TABLE(vt_ViewerListOps, f_000b8a1c, f_000b8a24, f_000b8a2c, f_000be394, f_000be150, f_000be7cc,
            f_000bd8fc, f_000becd8, f_000bee94);

namespace {

enum ListOp {
    GET_MODEL,
    GET_PREFAB,
    GET_MATERIAL,
    SET_MODEL,
    SET_PREFAB,
    SET_MATERIAL,
    SCAN_1,
    SCAN_2,
    SCAN_3
};

u32 text_length(const char16_t* t) {
    u32 n = 0;
    while (t[n]) n++;
    return n;
}

// Index of the literal in the text, or -1.
s32 find_text(u32 text, const char16_t* literal, u32 sp) {
    return s32(lo32(f_000b9880(text, gaddr(literal), text_length(literal), 0, sp)));
}
bool contains(u32 text, const char16_t* literal, u32 sp) { return find_text(text, literal, sp) >= 0; }

// ---- set-up ----

void register_binding(u32 viewer, const char16_t* name, ListOp getter, ListOp setter, u32 sp) {
    WString text{};
    viewer_make_string(text, name, sp);
    CallbackHolder get{}, set{};
    viewer_bind(get, gaddr(vt_ViewerGetterCall), vt_ViewerListOps[getter], viewer);
    viewer_bind(set, gaddr(vt_ViewerCall1), vt_ViewerListOps[setter], viewer);
    SharedPtr made{0, 0};
    f_000ba34c(gaddr(&made), gaddr(&text), gaddr(&get), gaddr(&set), sp);
    shared_release(made, sp);  // the registry keeps the binding
    viewer_free_string(gaddr(&text), sp);
}

void scan(u32 fs, u32 viewer, const char16_t* dir, ListOp op, u32 sp) {
    WString path{};
    viewer_make_string(path, dir, sp);
    CallbackHolder each{};
    viewer_bind(each, gaddr(vt_ViewerCall1), vt_ViewerListOps[op], viewer);
    vcall(fs, FS_SLOT_FOR_EACH_FILE, gaddr(&path), gaddr(&each), 0, sp);
    viewer_free_string(gaddr(&path), sp);
}

// The named element of the UI's current element table (empty when absent).
SharedPtr find_element(const char16_t* name, u32 sp) {
    WString text{};
    viewer_make_string(text, name, sp);
    SharedPtr element{0, 0};
    f_003140c0(gaddr(&element), gaddr(&text), 0, 0, sp);
    viewer_free_string(gaddr(&text), sp);
    return element;
}

// The file name becomes a choice of the binding the named element shows.
void add_choice(const char16_t* element_name, u32 name, u32 sp) {
    SharedPtr element = find_element(element_name, sp);
    if (element.obj) {
        const u32 binding = ref<SharedPtr>(element.obj + ELEMENT_BINDING).obj;
        if (binding) f_000bd5f8(binding, name, name, 0, sp);
    }
    shared_release(element, sp);
}

// ---- what is shown ----

void show(u32 node, bool on, u32 sp) {
    if (node) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}

// Hides the current instance; a prefab instance also leaves the world.
void hide_instance(u32 viewer, u32 sp) {
    const u32 node = viewer_instance_node(viewer_at(viewer));
    show(node, false, sp);
    if (node && viewer_at(viewer).prefabShown) f_000590c4(node, 0, 0, 0, sp);
}

void add_to_world(u32 viewer, u32 node, u32 sp) {
    const u32 world = viewer_at(viewer).world;
    if (world && node) f_0036280c(world, node, 0, 0, sp);
}

// current instance := p (the old one released).
void set_instance(u32 viewer, const SharedPtr& p, u32 sp) {
    SharedPtr old = viewer_at(viewer).instance.ptr;
    shared_copy(viewer_at(viewer).instance.ptr, p);
    shared_release(old, sp);
}

// A new ModelInstance as the current instance; false when it cannot be made.
bool new_instance(u32 viewer, u32 sp) {
    u32 inst = viewer_allocate(MODEL_INSTANCE_SIZE, sp);
    if (!inst) return false;
    inst = lo32(f_000599d4(inst, 0, 0, 0, sp));
    SharedPtr p{0, 0};
    app_shared_own(p, inst, gaddr(vt_AppStateHolderControl), sp);
    set_instance(viewer, p, sp);
    shared_release(p, sp);
    return true;
}

// Loads the named model into a new current instance, into the world and the cache.
void load_model(u32 viewer, u32 name, u32 sp) {
    if (!new_instance(viewer, sp)) return;
    const u32 inst = viewer_at(viewer).instance.ptr.obj;
    f_0005f200(inst, name, 0, 0, sp);
    f_0005d2e8(inst, 2, 0, 0, sp);
    const u32 node = viewer_instance_node(viewer_at(viewer));
    if (node && contains(name, kShadowMarker, sp)) {
        WString text{};
        viewer_make_string(text, kShadowNode, sp);
        const u32 shadow = lo32(f_00369398(node, gaddr(&text), 0, 0, sp));
        viewer_free_string(gaddr(&text), sp);
        if (shadow) {
            f_000590c4(shadow, 0, 0, 0, sp);
            f_00059948(inst, shadow, 0, 0, sp);
        }
    }
    add_to_world(viewer, node, sp);
    f_000bc8fc(viewer + offsetof(ModelViewerState, modelCache), name,
               viewer + offsetof(ModelViewerState, instance), 0, sp);
    viewer_at(viewer).currentClip = -1;
}

// ---- materials ----

void release_handle(const RecordHandle& h, u32 sp) {
    SharedPtr p{h.package, h.ctrl};
    shared_release(p, sp);
}

void destroy_handles(HandleVector& v, u32 sp) {
    for (u32 p = v.begin; p + sizeof(RecordHandle) <= v.end; p += sizeof(RecordHandle))
        release_handle(ref<RecordHandle>(p), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v = HandleVector{};
}

// The class name of a record instance (the descriptor's when it has one), or 0.
u32 class_name(u32 instance, u32 sp) {
    const u32 cls = ref<u32>(instance + RECORD_INSTANCE_CLASS);
    if (!cls) return 0;
    const u32 descriptor = ref<u32>(cls + RECORD_CLASS_DESCRIPTOR);
    return descriptor ? lo32(vcall(descriptor, DESCRIPTOR_SLOT_NAME, 0, 0, 0, sp)) : cls;
}

// The material preview built from the first material of the package's root, or 0.
u32 build_from_package(u32 package, u32 sp) {
    RecordHandle root{};
    f_00342608(gaddr(&root), package, 0, 0, sp);
    u32 made = 0;
    if (root.instance) {
        WString key{};
        viewer_make_string(key, kMaterialsField, sp);
        HandleVector refs{};
        f_00342c14(gaddr(&refs), gaddr(&root), gaddr(&key), 0, sp);
        viewer_free_string(gaddr(&key), sp);
        RecordHandle first{};
        if (refs.begin && refs.end - refs.begin >= sizeof(RecordHandle))
            f_0033d444(gaddr(&first), refs.begin, 0, 0, sp);
        destroy_handles(refs, sp);
        const u32 name = first.instance ? class_name(first.instance, sp) : 0;
        if (name && (lo32(f_000474b4(name, gaddr(kMaterialClass), 0, 0, sp)) & 0xFF))
            made = lo32(f_003311a8(gaddr(&first), fbits(kMaterialScale), 0, 0, sp));
        release_handle(first, sp);
    }
    release_handle(root, sp);
    return made;
}

// The material preview of the named file, with a reference, or 0 when it cannot be built.
u32 load_material(u32 name, u32 sp) {
    const auto& n = ref<WString>(name);
    std::u16string units(kMaterialPrefix);
    for (u32 p = n.begin; p < n.end; p += 2) units.push_back(char16_t(ref<u16>(p)));
    WString path{};
    f_00348210(gaddr(&path.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&path), gaddr(units.data()), gaddr(units.data() + units.size()), 0, sp);
    SharedPtr doc{0, 0};
    f_0034d240(gaddr(&doc), gaddr(&path), 0, 0, sp);
    viewer_free_string(gaddr(&path), sp);
    u32 made = 0;
    if (doc.obj) {
        SharedPtr package{0, 0};
        f_00343394(gaddr(&package), gaddr(&doc), 0, 0, sp);
        if (package.obj) made = build_from_package(package.obj, sp);
        shared_release(package, sp);
    }
    shared_release(doc, sp);
    return made;
}

void set_material_object(u32 viewer, u32 obj, u32 sp) {
    viewer_add_ref(obj, sp);
    const u32 old = viewer_at(viewer).materialObject;
    viewer_at(viewer).materialObject = obj;
    viewer_release(old, sp);
}

// ---- caches ----

template <typename Node>
u32 cache_find(u32 cache, u32 name) {
    const auto& key = ref<WString>(name);
    u32 p = ref<ViewerCache>(cache).root, found = 0;
    while (p) {  // lower bound
        if (viewer_compare(ref<Node>(p).key, key) < 0) {
            p = ref<Node>(p).right;
        } else {
            found = p;
            p = ref<Node>(p).left;
        }
    }
    return found && viewer_compare(key, ref<Node>(found).key) >= 0 ? found : 0;
}

// Rebalancing steps of the tree: a left child on the same level turns right, two right children
// on the same level lift the middle one.
template <typename Node>
u32 skew(u32 t) {
    const u32 l = ref<Node>(t).left;
    if (!l || ref<Node>(l).level != ref<Node>(t).level) return t;
    ref<Node>(t).left = ref<Node>(l).right;
    ref<Node>(l).right = t;
    return l;
}
template <typename Node>
u32 split(u32 t) {
    const u32 r = ref<Node>(t).right;
    if (!r || !ref<Node>(r).right || ref<Node>(ref<Node>(r).right).level != ref<Node>(t).level) return t;
    ref<Node>(t).right = ref<Node>(r).left;
    ref<Node>(r).left = t;
    ref<Node>(r).level++;
    return r;
}

// Inserts below `t` and answers the subtree's new root; `found` gets the node of the key (the
// existing one, or the one `make` made; 0 when it could not be made).
template <typename Node, typename Make>
u32 insert_below(u32 t, const WString& key, Make& make, u32& found) {
    if (!t) {
        found = make();
        if (found) ref<Node>(found).level = 1;
        return found;
    }
    const int c = viewer_compare(key, ref<Node>(t).key);
    if (c == 0) {
        found = t;
        return t;
    }
    if (c < 0)
        ref<Node>(t).left = insert_below<Node>(ref<Node>(t).left, key, make, found);
    else
        ref<Node>(t).right = insert_below<Node>(ref<Node>(t).right, key, make, found);
    return split<Node>(skew<Node>(t));
}

// The node of the key: the existing one, or one made by `make` and linked in.
template <typename Node, typename Make>
u32 cache_insert(u32 cache, u32 name, Make make) {
    auto& c = ref<ViewerCache>(cache);
    const u32 before = c.root;
    u32 found = 0;
    const bool existed = cache_find<Node>(cache, name) != 0;
    const u32 root = insert_below<Node>(before, ref<WString>(name), make, found);
    ref<ViewerCache>(cache).root = root;
    if (found && !existed) ref<ViewerCache>(cache).count++;
    return found;
}

// A new node with copies of the key; 0 when the heap is exhausted.
template <typename Node>
u32 new_node(u32 name, u32 sp) {
    const u32 node = lo32(f_0027e8e8(sizeof(Node), 0, 0, 0, sp));
    if (!node) return 0;
    auto& n = ref<Node>(node);
    n.left = n.right = 0;
    n.level = 1;
    const auto& key = ref<WString>(name);
    n.key.alloc[0] = key.alloc[0];
    n.key.alloc[1] = key.alloc[1];
    f_0003dbb0(node + offsetof(Node, key), key.begin, key.end, 0, sp);
    return node;
}

void remove_nodes(u32 node, u32 world, u32 sp) {
    if (!node) return;
    const auto& n = ref<ModelCacheNode>(node);
    remove_nodes(n.left, world, sp);
    const u32 inst = ref<ModelCacheNode>(node).value.ptr.obj;
    const u32 scene = inst ? ref<u32>(inst + MODEL_INSTANCE_NODE) : 0;
    if (scene) f_00362528(world, scene, 0, 0, sp);
    remove_nodes(ref<ModelCacheNode>(node).right, world, sp);
}

}  // namespace

void viewer_remove_cached_nodes(u32 viewer, u32 sp) {
    const u32 world = viewer_at(viewer).world;
    if (world) remove_nodes(viewer_at(viewer).modelCache.root, world, sp);
}

// One-time set-up (viewer): the three bindings, the three directory scans, a fresh layout.
GUEST_FN(f_000bb5d8) {
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    register_binding(r0, kModelsBinding, GET_MODEL, SET_MODEL, sp);
    register_binding(r0, kPrefabsBinding, GET_PREFAB, SET_PREFAB, sp);
    register_binding(r0, kMaterialsBinding, GET_MATERIAL, SET_MATERIAL, sp);
    if (fs) {
        scan(fs, r0, kModelDir, SCAN_1, sp);
        scan(fs, r0, kMaterialDir, SCAN_2, sp);
        scan(fs, r0, kPrefabDir, SCAN_3, sp);
    }
    SharedPtr panel = find_element(kPanelElement, sp);
    if (panel.obj) f_003477dc(panel.obj, 0, 0, 0, sp);
    shared_release(panel, sp);
    return ret(r0);
}

// Getters (viewer): the stored names.
GUEST_FN(f_000b8a1c) { return ret(r0 + offsetof(ModelViewerState, modelName)); }
GUEST_FN(f_000b8a24) { return ret(r0 + offsetof(ModelViewerState, prefabName)); }
GUEST_FN(f_000b8a2c) { return ret(r0 + offsetof(ModelViewerState, materialName)); }

// Getter invoker (result, storage): a copy of the name the bound getter answers; an empty text
// once the viewer is gone.
GUEST_FN(f_000ba7f8) {
    const u32 function = ref<u32>(r1);
    const s32 adjustment = ref<s32>(r1 + 4);
    const u32 viewer = ref<u32>(r1 + 8);
    auto& out = ref<WString>(r0);
    f_00348210(gaddr(&out.alloc), 0, 0, 0, sp);
    if (!viewer_alive(viewer)) {
        f_0003dbb0(r0, gaddr(kDefaultName), gaddr(kDefaultName), 0, sp);
        return ret(r0);
    }
    const u32 object = viewer + u32(adjustment >> 1);
    const u32 fn = (adjustment & 1) ? ref<u32>(ref<u32>(object) + function) : function;
    const auto& text = ref<WString>(lo32(call_ind(fn, object, 0, 0, 0, sp)));
    f_0003dbb0(r0, text.begin, text.end, 0, sp);
    return ret(r0);
}

// Model setter (viewer, name).
GUEST_FN(f_000be394) {
    const u32 v = r0, name = r1;
    if (viewer_at(v).instanceMode) {
        if (!viewer_at(v).prefabShown && viewer_equal(ref<WString>(name), viewer_at(v).modelName))
            return ret(r0);
        hide_instance(v, sp);
    } else {
        show(viewer_at(v).materialObject, false, sp);
    }
    const u32 cached = lo32(f_000b8e48(v + offsetof(ModelViewerState, modelCache), name, 0, 0, sp));
    if (!cached)
        load_model(v, name, sp);
    else if (ref<ModelCacheNode>(cached).value.ptr.obj != viewer_at(v).instance.ptr.obj)
        set_instance(v, ref<ModelCacheNode>(cached).value.ptr, sp);
    show(viewer_instance_node(viewer_at(v)), true, sp);
    viewer_assign_string(v + offsetof(ModelViewerState, modelName), ref<WString>(name), sp);
    viewer_at(v).prefabShown = 0;
    viewer_at(v).instanceMode = 1;
    return ret(r0);
}

// Prefab setter (viewer, name): every choice makes a new instance.
GUEST_FN(f_000be150) {
    const u32 v = r0, name = r1;
    if (viewer_at(v).instanceMode) {
        if (viewer_at(v).prefabShown && viewer_equal(ref<WString>(name), viewer_at(v).prefabName))
            return ret(r0);
        hide_instance(v, sp);
    } else {
        show(viewer_at(v).materialObject, false, sp);
    }
    if (new_instance(v, sp)) {
        const u32 node = viewer_instance_node(viewer_at(v));
        add_to_world(v, node, sp);
        u32 mesh = 0;
        f_0005d770(gaddr(&mesh), name, 0, 0, sp);
        if (node) {
            f_0036bc00(node, fbits(0.0f), fbits(1.0f), fbits(0.0f), sp);
            if (mesh) f_0036280c(node, mesh, 0, 0, sp);
        }
        viewer_release(mesh, sp);
        show(node, true, sp);
    }
    viewer_assign_string(v + offsetof(ModelViewerState, prefabName), ref<WString>(name), sp);
    viewer_at(v).prefabShown = 1;
    viewer_at(v).instanceMode = 1;
    return ret(r0);
}

// Material setter (viewer, name).
GUEST_FN(f_000be7cc) {
    const u32 v = r0, name = r1;
    if (viewer_at(v).instanceMode) {
        hide_instance(v, sp);
    } else {
        if (viewer_equal(ref<WString>(name), viewer_at(v).materialName)) return ret(r0);
        show(viewer_at(v).materialObject, false, sp);
    }
    const u32 cached = lo32(f_000b8dc8(v + offsetof(ModelViewerState, materialCache), name, 0, 0, sp));
    if (!cached) {
        set_material_object(v, 0, sp);
        const u32 made = load_material(name, sp);
        if (made) {
            viewer_at(v).materialObject = made;  // takes over the builder's reference
            add_to_world(v, made, sp);
            f_000bc72c(v + offsetof(ModelViewerState, materialCache), name, made, 0, sp);
        }
    } else {
        set_material_object(v, ref<MaterialCacheNode>(cached).value, sp);
    }
    if (const u32 obj = viewer_at(v).materialObject) {
        show(obj, true, sp);
        viewer_assign_string(v + offsetof(ModelViewerState, materialName), ref<WString>(name), sp);
    } else {
        WString fallback{};
        viewer_make_string(fallback, kNoMaterial, sp);
        viewer_assign_string(v + offsetof(ModelViewerState, materialName), fallback, sp);
        viewer_free_string(gaddr(&fallback), sp);
    }
    viewer_at(v).prefabShown = 0;
    viewer_at(v).instanceMode = 0;
    return ret(r0);
}

// Directory-scan callbacks (viewer, file name).
GUEST_FN(f_000bd8fc) {
    if (contains(r1, kModelTest, sp)) add_choice(kModelsBinding, r1, sp);
    return ret(r0);
}
GUEST_FN(f_000becd8) {
    if (contains(r1, kMaterialTest, sp) && !contains(r1, kMaterialSkip, sp))
        add_choice(kMaterialsBinding, r1, sp);
    return ret(r0);
}
GUEST_FN(f_000bee94) {
    if (!contains(r1, kPrefabTest, sp) || find_text(r1, kPrefabStart, sp) != 0) return ret(r0);
    add_choice(kPrefabsBinding, r1, sp);
    WString fallback{};
    viewer_make_string(fallback, kDefaultName, sp);
    const bool untouched = viewer_equal(viewer_at(r0).prefabName, fallback);
    viewer_free_string(gaddr(&fallback), sp);
    if (untouched) f_000be150(r0, r1, 0, 0, sp);
    return ret(r0);
}

// Find (text, units, unit count): index of the first occurrence, or -1.
GUEST_FN(f_000b9880) {
    const auto& t = ref<WString>(r0);
    const u32 len = (t.end - t.begin) / 2, n = r2;
    if (n > len) return ret(u32(-1));
    for (u32 i = 0; i + n <= len; i++) {
        u32 k = 0;
        while (k < n && ref<u16>(t.begin + 2 * (i + k)) == ref<u16>(r1 + 2 * k)) k++;
        if (k == n) return ret(i);
    }
    return ret(u32(-1));
}

// Find by name (cache, name): the node, or 0.
GUEST_FN(f_000b8e48) { return ret(cache_find<ModelCacheNode>(r0, r1)); }
GUEST_FN(f_000b8dc8) { return ret(cache_find<MaterialCacheNode>(r0, r1)); }

// Unique insert (cache, name, value): the node of the name.
GUEST_FN(f_000bc8fc) {
    return ret(cache_insert<ModelCacheNode>(r0, r1, [&] { return lo32(f_000bc808(r1, r2, 0, 0, sp)); }));
}
GUEST_FN(f_000bc72c) {
    return ret(cache_insert<MaterialCacheNode>(r0, r1, [&] { return lo32(f_000bc644(r1, r2, 0, 0, sp)); }));
}

// Node makers (name, value): the model node copies the shared pointer, the material node takes
// a reference to the object.
GUEST_FN(f_000bc808) {
    const u32 node = new_node<ModelCacheNode>(r0, sp);
    if (node) shared_copy(ref<ModelCacheNode>(node).value.ptr, ref<SharedPtr>(r1));
    return ret(node);
}
GUEST_FN(f_000bc644) {
    const u32 node = new_node<MaterialCacheNode>(r0, sp);
    if (node) {
        viewer_add_ref(r1, sp);
        ref<MaterialCacheNode>(node).value = r1;
    }
    return ret(node);
}

// Teardown of a subtree (node).
GUEST_FN(f_000b9ee0) {
    if (!r0) return ret(0);
    f_000b9ee0(ref<ModelCacheNode>(r0).left, 0, 0, 0, sp);
    f_000b9ee0(ref<ModelCacheNode>(r0).right, 0, 0, 0, sp);
    shared_release(ref<ModelCacheNode>(r0).value.ptr, sp);
    viewer_free_string(r0 + offsetof(ModelCacheNode, key), sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_000b9ba0) {
    if (!r0) return ret(0);
    f_000b9ba0(ref<MaterialCacheNode>(r0).left, 0, 0, 0, sp);
    f_000b9ba0(ref<MaterialCacheNode>(r0).right, 0, 0, 0, sp);
    viewer_release(ref<MaterialCacheNode>(r0).value, sp);
    viewer_free_string(r0 + offsetof(MaterialCacheNode, key), sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(0);
}
