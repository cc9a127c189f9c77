// The scene holder: how a game object owns one model. It keeps its own group node, loads one
// model into it by name (a pooled copy when the model is registered, else the file), with the
// model's animation definition and a bound animation player; skinned creature models load one
// variant's submeshes. Reset gives a pooled copy back.
#include "game/camera/animation/animation_types.h"
#include "game/camera/resources/resource_types.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "guest_data.h"

GUEST_TABLE(vt_SceneHolder, f_0005e7dc, f_0005e850);
// The passes a loaded model goes through: its skinned positions baked on load; the finishing
// pass of a variant only looks at its meshes.
extern u32 vt_HolderLoadVisitor[];
extern u32 vt_HolderFinishVisitor[];
GUEST_TABLE(vt_HolderLoadVisitor, f_0005ba30, f_000582c8, f_000585b0);
GUEST_TABLE(vt_HolderFinishVisitor, f_00059e7c, f_000583ec, f_00058628);

namespace {

constexpr char16_t kDefinitionSuffix[] = u"_anim.dat";  // beside "name" of "name.m3g"
constexpr char16_t kSkinnedNodeName[] = u"skin";        // the skinned mesh of a variant model
constexpr char16_t kVariantSeparator[] = u"#";

SceneHolder& holder(u32 a) { return ref<SceneHolder>(a); }
u32 registry(u32 sp) { return lo32(f_0006030c(0, 0, 0, 0, sp)); }

void remove_children(u32 group, u32 sp) {
    if (!group) return;
    while (scenegraph::child_count(group)) {
        const u32 child = scenegraph::child_at(group, 0);
        if (!child) break;
        f_00362528(group, child, 0, 0, sp);
    }
}

void visit(u32 vtable, u32 root, u32 sp) {
    u32 predicate = vtable;
    run_search(gaddr(&predicate), root, 1, sp);
}

// `a` followed by the literal and `b`.
void join3(WString& out, u32 a, const char16_t* middle, u32 b, u32 sp) {
    WString first{};
    f_0005ca3c(gaddr(&first), a, gaddr(middle), 0, sp);
    f_0005cb1c(gaddr(&out), gaddr(&first), b, 0, sp);
    cu::wstr_free(first, sp);
}

}  // namespace

// constructor (holder storage) -> the holder
GUEST_FN(f_000599d4) {
    SceneHolder& h = holder(r0);
    h.vtable = gaddr(vt_SceneHolder);
    h.flags = 0;
    h.node = 0;
    cu::shared_empty(h.definition.ptr, sp);
    h.definition.unused = 0;
    cu::shared_empty(h.player.ptr, sp);
    h.player.unused = 0;
    h.name = WString{};
    cu::wstr_empty(h.name, sp);
    cu::shared_empty(h.instance.ptr, sp);
    h.instance.unused = 0;
    if (const u32 g = cu::alloc_object(sizeof(Group), sp)) {
        f_0036245c(g, 0, 0, 0, sp);
        if (g != h.node) scene::counted_store(h.node, g, sp);
    }
    return ret(r0);
}

// (holder) -> 1 when its node holds a model
GUEST_FN(f_000594d4) {
    const u32 n = holder(r0).node;
    return ret(n && scenegraph::child_count(n) ? 1 : 0);
}

// reset (holder): the model, its definition and player go; a pooled copy is given back
GUEST_FN(f_0005e520) {
    SceneHolder& h = holder(r0);
    f_0005e3d4(0, 0, 0, 0, sp);
    if (h.flags & LOAD_RELEASE_IMAGES_ON_RESET) f_0005c578(h.node, 0, 0, 0, sp);
    if (h.definition.ptr.obj) cu::shared_reset(h.definition.ptr, sp);
    if (h.player.ptr.obj) cu::shared_reset(h.player.ptr, sp);
    remove_children(h.node, sp);
    if (h.instance.ptr.obj) {
        ResourceRegistry& r = resources::registry(registry(sp));
        resources::lock(r.tableLock, sp);
        ref<ModelInstance>(h.instance.ptr.obj).inUse = 0;
        resources::unlock(r.tableLock, sp);
        SharedPtr old = h.instance.ptr;
        cu::shared_empty(h.instance.ptr, sp);
        f_00058740(gaddr(&old), 0, 0, 0, sp);
    }
    h.flags = 0;
    return ret(r0);
}

// take a copy (out counted node, holder, full path, share)
GUEST_FN(f_0005e8cc) {
    SceneHolder& h = holder(r1);
    f_0005de78(0, 0, 0, 0, sp);
    f_0005e3d4(0, 0, 0, 0, sp);
    SharedPtr copy{0, 0};
    f_00062574(gaddr(&copy), registry(sp), r2, r3, sp);
    u32 node = 0;
    if (copy.obj) {
        const ModelInstance& i = ref<ModelInstance>(copy.obj);
        if (r3 & 0xFF) {
            SharedPtr old = h.instance.ptr;
            shared_copy(h.instance.ptr, copy);
            f_00058740(gaddr(&old), 0, 0, 0, sp);
            ref<ModelInstance>(copy.obj).inUse = 1;
            node = i.node;
            scene::add_ref(node, sp);
        } else if (i.node) {
            node = lo32(f_00368efc(i.node, 0, 0, 0, sp));
            scene::add_ref(node, sp);
        }
    }
    f_00058740(gaddr(&copy), 0, 0, 0, sp);
    ref<u32>(r0) = node;
    return ret(r0);
}

// load by name (holder, model name, flags)
GUEST_FN(f_0005f200) {
    SceneHolder& h = holder(r0);
    const u32 name = r1, flags = r2;
    f_0005e3d4(0, 0, 0, 0, sp);
    f_0005e520(r0, 0, 0, 0, sp);
    h.flags = flags;
    if (!resources::name_allowed(name, sp)) return ret(r0);
    ResourceRegistry& r = resources::registry(registry(sp));
    WString path{};
    resources::join(path, gaddr(&r.modelDirectory), name, sp);
    u32 model = 0;
    f_0005e8cc(gaddr(&model), r0, gaddr(&path), (flags & LOAD_PRIVATE_COPY) ? 0 : 1, sp);
    if (!model) f_000629b4(gaddr(&model), gaddr(&r), gaddr(&path), flags, sp);

    WString stem{};
    f_003530f4(gaddr(&stem), name, 0, 0, sp);
    WString base{};
    resources::join(base, gaddr(&r.modelDirectory), gaddr(&stem), sp);
    WString definition_path{};
    f_0005ca3c(gaddr(&definition_path), gaddr(&base), gaddr(kDefinitionSuffix), 0, sp);
    cu::wstr_free(base, sp);
    if (resources::file_exists(gaddr(&definition_path), sp)) {
        SharedPtr definition{0, 0};
        f_00051310(gaddr(&definition), gaddr(&definition_path), 0, 0, sp);
        SharedPtr old = h.definition.ptr;
        h.definition.ptr = definition;
        shared_release(old, sp);
        if (const u32 player = cu::alloc_object(sizeof(AnimationPlayer), sp)) {
            f_0005236c(player, 0, 0, 0, sp);
            SharedPtr handle = cu::shared_plain(player, sp);
            if (handle.ctrl) {
                SharedPtr previous = h.player.ptr;
                h.player.ptr = handle;
                shared_release(previous, sp);
                if (!(flags & LOAD_NO_CLIP_BINDING)) {
                    u32 root = model;
                    f_00053284(player, gaddr(&root), gaddr(&h.definition.ptr), 0, sp);
                }
            } else {
                vcall(player, 1, 0, 0, 0, sp);
            }
        }
    }
    visit(gaddr(vt_HolderLoadVisitor), model, sp);
    if (model) {
        cu::wstr_assign(h.name, name, sp);
        f_0036280c(h.node, model, 0, 0, sp);
        if (flags & LOAD_SUBTREE_PASS) f_00059548(h.node, 0, 0, 0, sp);
    }
    scene::release(model, sp);
    cu::wstr_free(definition_path, sp);
    cu::wstr_free(stem, sp);
    cu::wstr_free(path, sp);
    return ret(r0);
}

// load a variant (holder, model name, variant name, flags): the model's skinned mesh with only
// the submeshes of the variant
GUEST_FN(f_0005ec1c) {
    SceneHolder& h = holder(r0);
    const u32 name = r1, variant = r2, flags = r3;
    f_0005de78(0, 0, 0, 0, sp);
    f_0005e3d4(0, 0, 0, 0, sp);
    f_0005e520(r0, 0, 0, 0, sp);
    if (!resources::name_allowed(name, sp)) return ret(r0);
    ResourceRegistry& r = resources::registry(registry(sp));
    WString path{};
    resources::join(path, gaddr(&r.modelDirectory), name, sp);
    cu::LocalText skin(kSkinnedNodeName, sp);
    u32 part = 0;
    f_00063358(gaddr(&part), gaddr(&r), gaddr(&path), skin.addr(), sp);
    if (!part) {
        u32 model = 0;
        f_000629b4(gaddr(&model), gaddr(&r), gaddr(&path), 0, sp);
        if (model) {
            part = lo32(f_00058e54(skin.addr(), model, 1, 0, sp));
            scene::add_ref(part, sp);
        }
        scene::release(model, sp);
    }
    if (part && !scenegraph::is_class(part, CLASS_SKINNED_MESH, sp)) {
        scene::release(part, sp);
        part = 0;
    }
    if (part) {
        for (u32 i = 0; i < scenegraph::submesh_count(part, sp);) {
            u32 s = scenegraph::submesh_at(part, i);
            if (s && cu::wstr_equal(s + offsetof(Object3D, name), variant, sp)) {
                i++;
                continue;
            }
            f_0036619c(part, gaddr(&s), 0, 0, sp);
        }
        u32 skeleton = ref<SkinnedMesh>(part).skeleton;
        if (skeleton) f_0005ba70(gaddr(&skeleton), 0, 0, 0, sp);
        WString full{};
        join3(full, name, kVariantSeparator, variant, sp);
        cu::wstr_assign(h.name, gaddr(&full), sp);
        cu::wstr_free(full, sp);
        f_0036280c(h.node, part, 0, 0, sp);
        if (flags & LOAD_SUBTREE_PASS) f_00059548(h.node, 0, 0, 0, sp);
        if (!(flags & LOAD_NO_FINISH_PASS)) f_0005e2ac(r0, 0, 0, 0, sp);
    }
    scene::release(part, sp);
    cu::wstr_free(path, sp);
    return ret(r0);
}

// finishing pass (holder)
GUEST_FN(f_0005e2ac) {
    f_0005de78(0, 0, 0, 0, sp);
    visit(gaddr(vt_HolderFinishVisitor), holder(r0).node, sp);
    return ret(r0);
}

// destructor and deleting destructor
GUEST_FN(f_0005e7dc) {
    SceneHolder& h = holder(r0);
    f_0005e520(r0, 0, 0, 0, sp);
    f_00058740(gaddr(&h.instance.ptr), 0, 0, 0, sp);
    cu::wstr_free(h.name, sp);
    shared_release(h.player.ptr, sp);
    shared_release(h.definition.ptr, sp);
    scene::release(h.node, sp);
    h.node = 0;
    return ret(r0);
}
GUEST_FN(f_0005e850) {
    f_0005e7dc(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}
