// Helpers of the M3G loader tests: files from the writer read through a loader (from memory or by
// path through a mounted host directory), the loader's table, and the fields tests look at.
#pragma once

#include <string>
#include <vector>

#include "../render/memory_file_provider.h"
#include "game/scene/counted_arrays.h"
#include "game/scene/m3g_loader.h"
#include "scene_test_util.h"
#include "tools/m3g_writer.h"

namespace m3gtest {

using scenetest::sp;
using Bytes = m3gw::Bytes;

// A loader built in place, destroyed with the holder (the cache, when given, is not owned).
struct Loader {
    M3gLoader l{};
    explicit Loader(u32 cache = 0) { f_00324a6c(gaddr(&l), cache, 0, 0, sp()); }
    ~Loader() { f_003659bc(gaddr(&l), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&l); }
    u32 slots() const { return (l.table.end - l.table.begin) / sizeof(M3gObjectSlot); }
    const M3gObjectSlot& slot(u32 i) const { return ref<M3gObjectSlot>(l.table.begin + 8 * i); }
    u32 object(u32 i) const { return i < slots() ? slot(i).object : 0; }
};

// Takes the objects out of a guest result array (the references move to the vector).
inline std::vector<u32> take(WordVector& v) {
    std::vector<u32> out;
    for (u32 at = v.begin; at != v.end; at += 4) out.push_back(ref<u32>(at));
    if (v.begin) scene::global_delete(v.begin, sp());
    v = {0, 0, 0, 0};
    return out;
}
inline void drop_all(const std::vector<u32>& objects) {
    for (u32 o : objects) scene::release(o, sp());
}

// Reads bytes as a file from a memory stream (base directory empty); the roots, each held.
inline std::vector<u32> read_bytes(Loader& loader, const Bytes& bytes, u32 resolve = 1) {
    u32 view[4] = {};
    f_003529ac(gaddr(view), gaddr(bytes.data()), u32(bytes.size()), 0, sp());
    SharedPtr stream{gaddr(view), 0};
    WString directory{};
    f_00348210(gaddr(&directory.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&directory), 0, 0, 0, sp());
    WordVector roots{};
    f_0032aed4(gaddr(&roots), loader.addr(), gaddr(&stream), gaddr(&directory),
               StackArgs(sp(), {resolve}).sp);
    f_00048dc4(gaddr(&directory), 0, 0, 0, sp());
    return take(roots);
}

// A guest WString holding a copy of a host text; freed with the holder.
struct Text {
    WString s{};
    explicit Text(const std::string& t) {
        const std::u16string w(t.begin(), t.end());
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
    }
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

inline std::string name_of(u32 object) {
    const SceneWString& n = ref<Object3D>(object).name;
    std::string out;
    for (u32 at = n.begin; at != n.end; at += 2) out += char(ref<u16>(at));
    return out;
}

inline std::string user_parameter(u32 object, u32 id) {
    ParameterValueHandle h{};
    f_00368338(gaddr(&h), object, id, 0, sp());
    std::string out;
    if (h.payload) {
        const WordVector& b = ref<WordVector>(h.payload);
        out.assign(ptr<char>(b.begin), b.end - b.begin);
    }
    if (h.next != gaddr(&h)) {
        ref<ParameterValueHandle>(h.prev).next = h.next;
        ref<ParameterValueHandle>(h.next).prev = h.prev;
    } else if (h.payload) {
        // alone in its ring: the empty payload made for an absent parameter
        gallocator_free(scene::default_allocator(sp()), h.payload, 0, sp());
    }
    return out;
}

inline u32 child(u32 group, u32 i) { return ref<u32>(ref<Group>(group).children_begin + 4 * i); }
inline u32 child_count(u32 group) {
    return (ref<Group>(group).children_end - ref<Group>(group).children_begin) / 4;
}
inline u32 submesh(u32 mesh, u32 i) { return ref<u32>(ref<Mesh>(mesh).submeshes.begin + 4 * i); }
inline u32 texture(u32 appearance, u32 i) {
    return ref<u32>(scene::counted_data(gaddr(&ref<Appearance>(appearance).textures)) + 4 * i);
}
inline u32 track(u32 object, u32 i) { return ref<u32>(ref<Object3D>(object).tracks.begin + 4 * i); }

}  // namespace m3gtest
