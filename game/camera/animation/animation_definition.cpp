// Animation definitions: the named clips of one model (frames, looping, blending, root motion,
// events and ranges) and the names of its part nodes, read from a definition file (a record
// document in a chunk file) and shared through a process-wide cache by file path; and the
// lookup of a clip by name, with the default clip for names a definition lacks.
//
// Definition files are outside input: missing records and fields read as their defaults, and
// the cache is guarded, because the loader threads load models (and so definitions) while the
// game thread plays clips.
#include <mutex>

#include "game/camera/animation/animation_definition_keys.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/ordered_tables.h"
#include "game/docs/record_types.h"
#include "game/render/file_streams.h"
#include "guest_data.h"

GUEST_TABLE(vt_AnimationDefinition, f_0004ec38, f_0005181c);
// Control blocks that own a ClipDefinition: nothing to destroy, freed by the releaser, dispose.
GUEST_TABLE(vt_ClipDefinitionBlock, f_0005f790, f_0005f90c, f_0004e120);

GUEST_INIT(f_0004c30c);

namespace {

constexpr float HEADER_DEFAULT = 0.0f;
constexpr u32 DEFINITION_SIZE = sizeof(AnimationDefinition);

// ClipDefinition defaults.
constexpr s32 DEFAULT_START = 1, DEFAULT_END = 100, DEFAULT_BLEND_LENGTH = 50;

OrderedMapWords g_cache;
std::recursive_mutex g_cache_lock;

// The default clip: built on first use under the one-time guard.
ClipDefinition g_default_clip;
u32 g_default_clip_guard;

AnimationDefinition& definition(u32 a) { return ref<AnimationDefinition>(a); }
ClipDefinition& clip(u32 a) { return ref<ClipDefinition>(a); }

void clip_defaults(ClipDefinition& c) {
    c = {};
    c.startFrame = DEFAULT_START;
    c.endFrame = DEFAULT_END;
    c.loop = 1;
    c.blendLength = DEFAULT_BLEND_LENGTH;
    c.cutIn = 1;
    c.rootMotion = 0;
    c.blendKey = 0;
}

// Frees a detached subtree of the clip map, each clip released through the clip release.
void free_clip_nodes(u32 x, u32 sp) {
    while (x) {
        free_clip_nodes(omap::node(x).right, sp);
        const u32 left = omap::node(x).left;
        auto& n = ref<otab::NameNode>(x);
        f_0004e60c(gaddr(&n.value.ptr), 0, 0, 0, sp);
        cu::wstr_free(n.key, sp);
        cu::global_delete(x, sp);
        x = left;
    }
}

// Releases every clip of the map and empties it.
void erase_clips(AnimationDefinition& d, u32 sp) {
    const u32 root = d.clips.parent;
    omap::reset(gaddr(&d.clips));
    free_clip_nodes(root, sp);
}

void release_names(ObjectVector& v, u32 sp) {
    for (u32 e = v.begin; e != v.end; e += sizeof(SharedSlot))
        anim::release_named_record(ref<SharedPtr>(e), sp);
    v.end = v.begin;
}

void free_vector_storage(ObjectVector& v, u32 sp) {
    if (v.begin) cu::global_delete(v.begin, sp);
    v.begin = v.end = v.cap_end = 0;
}

// A new record that starts with an empty WString, owned by a fresh handle ({0, 0} on failure).
SharedPtr new_named_record(u32 size, u32 sp) {
    const u32 r = cu::alloc_object(size, sp);
    if (!r) return {0, 0};
    for (u32 i = 0; i < size; i += 4) ref<u32>(r + i) = 0;
    cu::wstr_empty(ref<WString>(r), sp);
    SharedPtr p = cu::shared_plain(r, sp);
    if (!p.ctrl) {
        cu::wstr_free(ref<WString>(r), sp);
        cu::global_delete(r, sp);
        return {0, 0};
    }
    return p;
}

// ---- record reading ----

struct Key {
    cu::LocalText text;
    Key(const char16_t* t, u32 sp) : text(t, sp) {}
    u32 addr() { return text.addr(); }
};

// Record handles the reader answered; each holds a use of the document.
struct Records {
    RecVector v{};
    u32 count() const { return (v.end - v.begin) / sizeof(RecordHandle); }
    u32 at(u32 i) const { return v.begin + i * sizeof(RecordHandle); }
    void free(u32 sp) {
        for (u32 e = v.begin; e != v.end; e += sizeof(RecordHandle)) {
            const auto& h = ref<RecordHandle>(e);
            SharedPtr s{h.package, h.ctrl};
            shared_release(s, sp);
        }
        if (v.begin) cu::global_delete(v.begin, sp);
        v = {};
    }
};

void children(Records& out, u32 handle, const char16_t* type, u32 sp) {
    Key key(animkeys::kChildren, sp), kind(type, sp);
    f_003429dc(gaddr(&out.v), handle, key.addr(), kind.addr(), sp);
}

u32 read_u16(u32 h, const char16_t* k, u32 sp) {
    Key key(k, sp);
    return lo32(f_00340864(h, key.addr(), 0, 0, sp)) & 0xFFFF;
}
u8 read_bool(u32 h, const char16_t* k, u32 sp) {
    Key key(k, sp);
    return lo32(f_003408cc(h, key.addr(), 0, 0, sp)) ? 1 : 0;
}
u8 read_bool_or(u32 h, const char16_t* k, u8 dflt, u32 sp) {
    Key key(k, sp);
    return lo32(f_00340938(h, key.addr(), dflt, 0, sp)) ? 1 : 0;
}
float read_f32(u32 h, const char16_t* k, u32 sp) {
    Key key(k, sp);
    return asf(lo32(f_00340978(h, key.addr(), 0, 0, sp)));
}
// A string field into an existing WString.
void read_string(WString& into, u32 h, const char16_t* k, u32 sp) {
    Key key(k, sp);
    WString read{};
    f_00340a20(gaddr(&read), h, key.addr(), 0, sp);
    cu::wstr_assign(into, gaddr(&read), sp);
    cu::wstr_free(read, sp);
}

// The clip's blend key: the interned prefix + name.
u32 blend_key(u32 name, u32 sp) {
    const WString& n = ref<WString>(name);
    u32 prefix_units = 0;
    while (animkeys::kBlendKeyPrefix[prefix_units]) prefix_units++;
    WString text{};
    f_00348210(gaddr(text.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&text), gaddr(animkeys::kBlendKeyPrefix),
               gaddr(animkeys::kBlendKeyPrefix + prefix_units), 0, sp);
    f_0004b9ec(gaddr(&text), prefix_units + wstring_length(n), 0, 0, sp);
    for (u32 p = n.begin; p < n.end; p += 2) f_0004bb28(gaddr(&text), ref<u16>(p), 0, 0, sp);
    u32 id = 0;
    f_00357f04(gaddr(&id), gaddr(&text), 0, 0, sp);
    cu::wstr_free(text, sp);
    return id;
}

void read_clip(AnimationDefinition& d, u32 record, u32 sp) {
    const u32 c = cu::alloc_object(sizeof(ClipDefinition), sp);
    if (!c) return;
    clip_defaults(clip(c));
    SharedPtr handle = cu::shared_owning(c, gaddr(vt_ClipDefinitionBlock), sp);
    if (!handle.ctrl) {
        cu::global_delete(c, sp);
        return;
    }
    WString name{};
    cu::wstr_empty(name, sp);
    read_string(name, record, animkeys::kName, sp);
    ClipDefinition& cd = clip(c);
    cd.startFrame = s32(read_u16(record, animkeys::kStart, sp));
    cd.endFrame = s32(read_u16(record, animkeys::kEnd, sp));
    cd.loop = read_bool(record, animkeys::kLoop, sp);
    cd.blendLength = s32(read_u16(record, animkeys::kBlendLength, sp));
    cd.cutIn = read_bool(record, animkeys::kCutIn, sp);
    cd.rootMotion = read_bool_or(record, animkeys::kRootMotion, 0, sp);
    if (d.blended) cd.blendKey = blend_key(gaddr(&name), sp);

    Records events;
    children(events, record, animkeys::kEventType, sp);
    cu::slot_vector_reserve(cd.events, events.count(), sp);
    for (u32 i = 0; i < events.count(); i++) {
        SharedPtr e = new_named_record(sizeof(ClipEvent), sp);
        if (!e.obj) break;
        read_string(ref<ClipEvent>(e.obj).name, events.at(i), animkeys::kName, sp);
        ref<ClipEvent>(e.obj).frame = s32(read_u16(events.at(i), animkeys::kEventFrame, sp));
        cu::slot_vector_push(cd.events, e, sp);
        anim::release_named_record(e, sp);
    }
    events.free(sp);

    Records ranges;
    children(ranges, record, animkeys::kRangeType, sp);
    cu::slot_vector_reserve(cd.ranges, ranges.count(), sp);
    for (u32 i = 0; i < ranges.count(); i++) {
        SharedPtr r = new_named_record(sizeof(ClipRange), sp);
        if (!r.obj) break;
        ClipRange& cr = ref<ClipRange>(r.obj);
        read_string(cr.name, ranges.at(i), animkeys::kName, sp);
        cr.startFrame = s32(read_u16(ranges.at(i), animkeys::kStart, sp));
        cr.endFrame = s32(read_u16(ranges.at(i), animkeys::kEnd, sp));
        cu::slot_vector_push(cd.ranges, r, sp);
        anim::release_named_record(r, sp);
    }
    ranges.free(sp);

    // An earlier clip of the same name is released and replaced.
    if (const u32 n = otab::insert_name(d.clips, gaddr(&name), sp)) {
        SharedPtr& slot = ref<otab::NameNode>(n).value.ptr;
        SharedPtr old = slot;
        slot = handle;
        if (old.ctrl) f_0004e60c(gaddr(&old), 0, 0, 0, sp);
    } else {
        f_0004e60c(gaddr(&handle), 0, 0, 0, sp);
    }
    cu::wstr_free(name, sp);
}

// Destroys the fields of a clip (its ranges, then its events).
void destroy_clip(ClipDefinition& c, u32 sp) {
    for (u32 e = c.ranges.begin; e != c.ranges.end; e += sizeof(SharedSlot))
        anim::release_named_record(ref<SharedPtr>(e), sp);
    free_vector_storage(c.ranges, sp);
    for (u32 e = c.events.begin; e != c.events.end; e += sizeof(SharedSlot))
        anim::release_named_record(ref<SharedPtr>(e), sp);
    free_vector_storage(c.events, sp);
}

u32 default_clip(u32 sp) {
    if (lo32(imp___cxa_guard_acquire(gaddr(&g_default_clip_guard), 0, 0, 0, sp))) {
        clip_defaults(g_default_clip);
        imp___cxa_guard_release(gaddr(&g_default_clip_guard), 0, 0, 0, sp);
    }
    return gaddr(&g_default_clip);
}

}  // namespace

namespace anim {

void release_named_record(SharedPtr& p, u32 sp) {
    const u32 ctrl = p.ctrl;
    if (!ctrl) return;
    auto& b = ref<cu::OwningBlock>(ctrl);
    if (--b.use_count == 0 && p.obj) {
        cu::wstr_free(ref<WString>(p.obj), sp);
        cu::global_delete(p.obj, sp);
    }
    if (--b.weak_count == 0) cu::global_delete(ctrl, sp);
    p = {0, 0};
}

u32 clip_or_default(u32 definition, u32 name, u32 sp) {
    return definition ? lo32(f_0004c630(definition, name, 0, 0, sp)) : default_clip(sp);
}

}  // namespace anim

// get definition (result handle, path): the cached definition of the path, loaded on first use
GUEST_FN(f_00051310) {
    SharedPtr& out = ref<SharedPtr>(r0);
    std::lock_guard<std::recursive_mutex> lock(g_cache_lock);
    if (const u32 n = otab::find_name(g_cache, r1, sp)) {
        shared_copy(out, ref<otab::NameNode>(n).value.ptr);
        return ret(r0);
    }
    const u32 d = cu::alloc_object(DEFINITION_SIZE, sp);
    SharedPtr fresh{0, 0};
    if (d) {
        AnimationDefinition& def = definition(d);
        def.vtable = gaddr(vt_AnimationDefinition);
        def.headerValue = HEADER_DEFAULT;
        def.blended = 0;
        def.nodeNames = {0, 0, 0, 0};
        otab::init(def.clips);
        fresh = cu::shared_plain(d, sp);
        if (!fresh.ctrl) {
            vcall(d, 1, 0, 0, 0, sp);
            fresh = {0, 0};
        }
    }
    if (!fresh.obj) {
        // No memory for a definition: an empty handle, nothing cached.
        cu::shared_empty(out, sp);
        return ret(r0);
    }
    // A file that is there but does not read as a definition is named as such, not as missing.
    if (!lo32(f_0004ec98(fresh.obj, r1, 0, 0, sp)) &&
        !report_unusable_file(r1, "not-an-animation-definition", sp))
        cu::report("missing_definition", r1);
    if (const u32 n = otab::insert_name(g_cache, r1, sp)) {
        SharedPtr& slot = ref<otab::NameNode>(n).value.ptr;
        SharedPtr old = slot;
        shared_copy(slot, fresh);
        shared_release(old, sp);
    }
    out = fresh;
    return ret(r0);
}

// load (definition, path) -> 1 when the file was loaded and read
GUEST_FN(f_0004ec98) {
    AnimationDefinition& d = definition(r0);
    SharedPtr chunk{0, 0};
    f_0034d240(gaddr(&chunk), r1, 0, 0, sp);
    if (!chunk.obj) {
        shared_release(chunk, sp);
        return ret(0);
    }
    SharedPtr reader{0, 0};
    f_00343394(gaddr(&reader), gaddr(&chunk), 0, 0, sp);
    u32 loaded = 0;
    if (reader.obj) {
        RecordHandle root{};
        f_00342608(gaddr(&root), reader.obj, 0, 0, sp);
        Records headers;
        children(headers, gaddr(&root), animkeys::kHeaderType, sp);
        if (headers.count() > 0) {
            const u32 header = headers.at(0);
            d.headerValue = read_f32(header, animkeys::kHeaderValue, sp);
            d.blended = read_bool(header, animkeys::kBlended, sp);

            Records nodes;
            children(nodes, header, animkeys::kNodeType, sp);
            release_names(d.nodeNames, sp);
            cu::slot_vector_reserve(d.nodeNames, nodes.count(), sp);
            for (u32 i = 0; i < nodes.count(); i++) {
                SharedPtr name = new_named_record(sizeof(WString), sp);
                if (!name.obj) break;
                read_string(ref<WString>(name.obj), nodes.at(i), animkeys::kNodeName, sp);
                cu::slot_vector_push(d.nodeNames, name, sp);
                anim::release_named_record(name, sp);
            }
            nodes.free(sp);

            Records clips;
            children(clips, header, animkeys::kClipType, sp);
            erase_clips(d, sp);
            for (u32 i = 0; i < clips.count(); i++) read_clip(d, clips.at(i), sp);
            clips.free(sp);
            loaded = 1;
        }
        headers.free(sp);
        SharedPtr root_share{root.package, root.ctrl};
        shared_release(root_share, sp);
    }
    shared_release(reader, sp);
    shared_release(chunk, sp);
    return ret(loaded);
}

// clip name (result, definition, n): a copy of the n-th name in name order; empty out of range
GUEST_FN(f_0004d65c) {
    WString& out = ref<WString>(r0);
    out = {};
    const AnimationDefinition& d = definition(r1);
    const s32 n = s32(r2);
    s32 i = 0;
    if (n >= 0)
        for (u32 node = otab::first(d.clips); node; node = otab::next(d.clips, node), i++)
            if (i == n) {
                cu::wstr_copy(out, gaddr(&ref<otab::NameNode>(node).key), sp);
                return ret(r0);
            }
    cu::wstr_empty(out, sp);
    return ret(r0);
}

// empty the cache: definitions still held elsewhere stay alive
GUEST_FN(f_0004cfa8) {
    std::lock_guard<std::recursive_mutex> lock(g_cache_lock);
    otab::clear_names(g_cache, sp);
    return ret(0);
}

// start-up initialiser: the empty cache, its teardown registered for exit
GUEST_FN(f_0004c30c) {
    otab::init(g_cache);
    imp___aeabi_atexit(gaddr(&g_cache), guest_addr_of(f_0004cf90) + g_base, 0, 0, sp);
    return ret(0);
}

// cache teardown (cache): every node freed
GUEST_FN(f_0004cf90) {
    otab::clear_names(ref<OrderedMapWords>(r0), sp);
    return ret(r0);
}

// definition destructor and deleting destructor
GUEST_FN(f_0004ec38) {
    AnimationDefinition& d = definition(r0);
    erase_clips(d, sp);
    release_names(d.nodeNames, sp);
    free_vector_storage(d.nodeNames, sp);
    return ret(r0);
}
GUEST_FN(f_0005181c) {
    f_0004ec38(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// clip destructor
GUEST_FN(f_0004dd4c) {
    destroy_clip(clip(r0), sp);
    return ret(r0);
}

// dispose of the clip a control block owns
GUEST_FN(f_0004e120) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) {
        destroy_clip(clip(b.object), sp);
        cu::global_delete(b.object, sp);
    }
    b.object = 0;
    return ret(r0);
}

// release a handle to a clip
GUEST_FN(f_0004e60c) {
    SharedPtr& p = ref<SharedPtr>(r0);
    const u32 ctrl = p.ctrl;
    if (!ctrl) return ret(r0);
    auto& b = ref<cu::OwningBlock>(ctrl);
    if (--b.use_count == 0) {
        if (b.flag & cu::BLOCK_DISPOSES) {
            vcall(ctrl, cu::BLOCK_SLOT_DISPOSE, 0, 0, 0, sp);
        } else if (p.obj) {
            destroy_clip(clip(p.obj), sp);
            cu::global_delete(p.obj, sp);
        }
    }
    if (--b.weak_count == 0) cu::global_delete(ctrl, sp);
    return ret(r0);
}

// ---- clip lookup ----

// find (out node, clip map, name): the map node of the name, or the map's end node
GUEST_FN(f_0004c57c) {
    const OrderedMapWords& m = ref<OrderedMapWords>(r1);
    const u32 n = otab::find_name(m, r2, sp);
    ref<u32>(r0) = n ? n : omap::anchor(r1);
    return ret(r0);
}

// (definition, name) -> whether the definition holds the clip
GUEST_FN(f_0004c5fc) { return ret(otab::find_name(definition(r0).clips, r1, sp) ? 1 : 0); }

// (definition, name) -> the clip, or the default clip
GUEST_FN(f_0004c630) {
    const u32 n = otab::find_name(definition(r0).clips, r1, sp);
    if (n && ref<otab::NameNode>(n).value.ptr.obj) return ret(ref<otab::NameNode>(n).value.ptr.obj);
    return ret(default_clip(sp));
}
