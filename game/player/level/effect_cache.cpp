// The effect instance cache: one map from effect name to the instances preloaded for it, each
// with an in-use flag. Preload builds an effect's template from its definition file and makes the
// instances; Borrow lends the first free one, rewound to its start; Clear releases them all.
//
// The map holds one reference to every instance and a borrower one more. It lives on the host
// heap for the whole process (never destroyed at exit, when the guest heap may be gone already).
#include "game/player/level/effect_cache.h"

#include <map>
#include <string>
#include <vector>

#include "game/camera/utility_support.h"
#include "game/docs/record_types.h"
#include "game/scene/particle_types.h"
#include "game/scene/scene_types.h"
#include "protos.h"

namespace {

struct EffectSlot {
    u32 instance;  // counted ParticleEffectMesh
    u8 inUse;
};

using EffectMap = std::map<std::u16string, std::vector<EffectSlot>>;

EffectMap& cache() {
    static EffectMap* map = new EffectMap;
    return *map;
}

std::u16string key_of(u32 name) {
    const WString& w = ref<WString>(name);
    return std::u16string(ptr<char16_t>(w.begin), wstring_length(w));
}

// A WString over constant text, as the record reader takes keys and type names.
struct ConstText {
    WString s{};
    explicit ConstText(const char16_t* text) {
        u32 n = 0;
        while (text[n]) n++;
        const u32 b = gaddr(text);
        s = {b, b + 2 * n, b + 2 * n + 2, {0, 0}};
    }
    u32 addr() { return gaddr(&s); }
};

void release_handle(const RecordHandle& h, u32 sp) {
    SharedPtr s{h.package, h.ctrl};
    shared_release(s, sp);
}

void free_handles(RecVector& v, u32 sp) {
    for (u32 e = v.begin; e != v.end; e += sizeof(RecordHandle)) release_handle(ref<RecordHandle>(e), sp);
    if (v.begin) cu::global_delete(v.begin, sp);
    v = {};
}

// The effect template built from the definition file at `name`, with one reference held, or 0.
u32 build_template(u32 name, float scale, u32 registry, u32 sp) {
    SharedPtr chunk{0, 0};
    f_0034d240(gaddr(&chunk), name, 0, 0, sp);
    if (!chunk.obj) {
        shared_release(chunk, sp);
        return 0;
    }
    u32 made = 0;
    SharedPtr reader{0, 0};
    f_00343394(gaddr(&reader), gaddr(&chunk), 0, 0, sp);
    if (reader.obj) {
        RecordHandle root{};
        f_00342608(gaddr(&root), reader.obj, 0, 0, sp);
        if (root.instance) {
            ConstText key(fxcache::EFFECT_LIST_KEY);
            RecVector list{};
            f_00342c14(gaddr(&list), gaddr(&root), key.addr(), 0, sp);
            RecordHandle element{};
            const bool any = list.end != list.begin;
            if (any) f_0033d444(gaddr(&element), list.begin, 0, 0, sp);
            free_handles(list, sp);
            if (any && element.instance) {
                const auto& record = ref<RecordInstance>(element.instance);
                ConstText type(fxcache::EFFECT_TYPE_NAME);
                const bool typed =
                    record.record_class &&
                    record_key_equal(ref<WString>(record_class_name(record.record_class, sp)), type.s);
                if (typed) {
                    const u32 payload = registry ? lo32(f_0005f7a8(registry, 0, 0, 0, sp)) : 0;
                    made = lo32(f_00330b4c(gaddr(&element), fbits(scale), payload, 0, sp));
                    if (registry) f_0005f7a0(registry, 0, 0, 0, sp);
                    scene::add_ref(made, sp);
                }
            }
            if (any) release_handle(element, sp);
        }
        release_handle(root, sp);
    }
    shared_release(reader, sp);
    shared_release(chunk, sp);
    return made;
}

void release_all(std::vector<EffectSlot>& slots, u32 sp) {
    for (const EffectSlot& s : slots) scene::release(s.instance, sp);
    slots.clear();
}

}  // namespace

bool fxcache::give_back(u32 name, u32 instance) {
    const auto entry = cache().find(key_of(name));
    if (entry == cache().end()) return false;
    for (EffectSlot& s : entry->second)
        if (s.instance == instance) {
            s.inUse = 0;
            return true;
        }
    return false;
}

// Preload (name, scale bits, count, named-resource registry or 0): `count` instances of the
// effect, once per name. A file that does not give a template leaves no entry and is reported.
GUEST_FN(f_0018638c) {
    const u32 name = r0, registry = r3;
    const float scale = asf(r1);
    const s32 count = s32(r2);
    const std::u16string key = key_of(name);
    if (cache().count(key)) return ret(0);
    const u32 made = build_template(name, scale, registry, sp);
    if (!made) {
        cu::report("effect_not_loaded", name);
        return ret(0);
    }
    std::vector<EffectSlot>& slots = cache()[key];
    release_all(slots, sp);
    for (s32 i = 0; i < count; i++) {
        const u32 instance = lo32(f_0032d658(made, 0, 0, 0, sp));
        scene::add_ref(instance, sp);
        slots.push_back({instance, 0});
    }
    scene::release(made, sp);
    return ret(0);
}

// Borrow (out reference, name): the first free instance of the effect, rewound (every emitter
// restarted over the instance's vertex buffer, then animated at time 0) and marked in use, with
// one reference added; null for an unknown name or when every instance is out.
GUEST_FN(f_001855d4) {
    const u32 out = r0;
    store32(out, 0);
    const auto entry = cache().find(key_of(r1));
    if (entry == cache().end()) return ret(out);
    for (EffectSlot& s : entry->second) {
        // A slot whose instance could not be made is never lent.
        if (s.inUse || !s.instance) continue;
        const auto& mesh = ref<ParticleEffectMesh>(s.instance);
        for (u32 i = 0; i < mesh.emitter_count; i++)
            if (const u32 emitter = ref<u32>(mesh.emitters + 4 * i))
                f_0032c4d0(emitter, ref<u32>(mesh.offsets + 4 * i), mesh.base.vertex_buffer, 0, sp);
        f_00368574(s.instance, 0, 0, 0, sp);
        scene::add_ref(s.instance, sp);
        s.inUse = 1;
        store32(out, s.instance);
        return ret(out);
    }
    return ret(out);
}

// Clear: every entry erased, every instance released.
GUEST_FN(f_00185598) {
    for (auto& entry : cache()) release_all(entry.second, sp);
    cache().clear();
    return ret(0);
}
