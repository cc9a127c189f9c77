// The fixture world on a level: the fixture world's game world given the test level written by
// tools/fixture_level_writer.h. Its scene is read from the writer's bytes and set up as a level's
// scene is (the collision nodes become the level's static bodies in the real physics world, merged
// or one per node), and its data document is parsed by the level data reader into the world's
// level definition; entities are made from that document's placements the way the world's spawn
// makes them: the placement shared, Build, then the placement's transform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "../render/memory_file_provider.h"
#include "../world/static_level_util.h"
#include "entity_fixture.h"
#include "game/gamedata/level_data_layout.h"
#include "tools/fixture_level_writer.h"

namespace enttest {

// The environment the scene loader and the level's shapes need, made before the physics world
// (whose library memory then comes from the game's heap, as it goes back there).
struct LevelEnvironment {
    LevelEnvironment() { staticlevel::ensure_environment(); }
};

class LevelWorld : private LevelEnvironment, public TestWorld {
public:
    // `merge`: the level's collision nodes become one level body (true) or one body each.
    explicit LevelWorld(bool merge = true, const fixturelevel::Options& scene = {}) {
        read_scene(fixturelevel::level(scene));
        const u32 options = staticlevel::options();
        u8& merging = ref<u8>(options + staticlevel::OPTION_MERGE_BOXES);
        const u8 saved = merging;
        merging = merge ? 1 : 0;
        if (root_) f_00227888(addr(), root_, 0, 0, sp());
        f_00222c1c(addr(), 0, 0, 0, sp());
        merging = saved;
        read_placements(fixturelevel::data_document());
    }
    ~LevelWorld() {
        GameWorld& g = game();
        g.levelDefinition.ptr.obj = 0;
        g.levelRoot = 0;
        for (u32 i = 0; i < cu::slot_vector_size(g.staticBodies); i++)
            world_remove_object(physics(), ref<u32>(cu::slot_at(g.staticBodies, i).ptr.obj));
        cu::slot_vector_free(g.staticBodies, sp());
        shared_release(g.staticShape.ptr, sp());
        f_001a44d0(0, 0, 0, 0, sp());  // the box cache lets go of the level's shapes
        for (u32 r : roots_) f_0003da64(r, 0, 0, 0, sp());
        f_003659bc(gaddr(&loader_), 0, 0, 0, sp());
        f_0010755c(gaddr(&set_), 0, 0, 0, sp());
    }
    LevelWorld(const LevelWorld&) = delete;
    LevelWorld& operator=(const LevelWorld&) = delete;

    u32 level_root() const { return root_; }
    u32 static_bodies() { return cu::slot_vector_size(game().staticBodies); }
    u32 static_body(u32 i) { return ref<u32>(cu::slot_at(game().staticBodies, i).ptr.obj); }

    // The placements the reader made, in the document's order.
    u32 placements() const { return (set_.descriptions.end - set_.descriptions.begin) / 12; }
    LevelNodeDescription& placement(u32 i) {
        return ref<LevelNodeDescription>(ref<SharedSlot>(slot_of(i)).ptr.obj);
    }
    // The index of the placement of a node name, or placements() when there is none.
    u32 find(const std::string& name) {
        for (u32 i = 0; i < placements(); i++) {
            const WString& n = placement(i).nodeName;
            if (std::u16string(ptr<char16_t>(n.begin), wstring_length(n)) == std::u16string(name.begin(), name.end()))
                return i;
        }
        return placements();
    }
    // An entity made from the placement of a spot: it shares the placement, is built with the
    // given flags and takes the placement's transform.
    u32 placed(const fixturelevel::Spot& spot, u32 flags = 0) {
        const u32 i = find(spot.name);
        if (i == placements()) return 0;
        const u32 e = entity(7, flags);
        Entity& en = ref<Entity>(e);
        const SharedPtr& share = ref<SharedPtr>(slot_of(i));
        SharedPtr old = en.placement.ptr;
        shared_copy(en.placement.ptr, share);
        shared_release(old, sp());
        f_0017f5f8(e, 0, 0, 0, sp());
        f_0017edf8(e, share.obj + offsetof(LevelNodeDescription, transform), 0, 0, sp());
        return e;
    }
    // A placed entity with a box body of half size `half` and a mass, in the physics world with a
    // group and mask.
    u32 placed_box(const fixturelevel::Spot& spot, float half, float mass, s32 group = 2, s32 mask = -1) {
        const u32 e = placed(spot);
        if (!e) return 0;
        test_slots(e);
        solid(e, half, mass);
        ref<Entity>(e).collisionGroup = group;
        ref<Entity>(e).collisionMask = mask;
        world_add_body(physics(), ref<Entity>(e).body.ptr.obj, group, mask);
        return e;
    }

private:
    u32 slot_of(u32 i) const { return lo32(f_00103348(gaddr(&set_), i, 0, 0, sp())); }

    void read_scene(const std::vector<uint8_t>& bytes) {
        bytes_ = bytes;
        f_00324a6c(gaddr(&loader_), 0, 0, 0, sp());
        u32 view[4] = {};
        f_003529ac(gaddr(view), gaddr(bytes_.data()), u32(bytes_.size()), 0, sp());
        SharedPtr stream{gaddr(view), 0};
        WString directory{};
        f_00348210(gaddr(&directory.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&directory), 0, 0, 0, sp());
        WordVector found{};
        f_0032aed4(gaddr(&found), gaddr(&loader_), gaddr(&stream), gaddr(&directory), StackArgs(sp(), {1}).sp);
        f_00048dc4(gaddr(&directory), 0, 0, 0, sp());
        for (u32 at = found.begin; at != found.end; at += 4) roots_.push_back(ref<u32>(at));
        if (found.begin) f_0027e660(found.begin, 0, 0, 0, sp());
        for (u32 r : roots_) {
            const s32 id = scene::class_id(r, sp());
            if (!root_ && (id == staticlevel::CLASS_GROUP || id == staticlevel::CLASS_WORLD)) root_ = r;
        }
        game().levelRoot = root_;
    }
    void read_placements(const std::vector<uint8_t>& document) {
        f_00103300(gaddr(&set_), 0, 0, 0, sp());
        const std::string file = dir_.file("fixture_level.doc");
        cvtest::write_bytes(file, document);
        const std::string path = memfiles::mount(dir_.path(), sp()) + "/fixture_level.doc";
        const std::u16string wide(path.begin(), path.end());
        cu::LocalText p(wide.c_str(), sp());
        f_001076f4(gaddr(&set_), gaddr(&p.s), 0, 0, sp());
        game().levelDefinition.ptr.obj = gaddr(&set_);
    }

    std::vector<uint8_t> bytes_;
    M3gLoader loader_{};
    std::vector<u32> roots_;
    u32 root_ = 0;
    cvtest::TempDir dir_;
    alignas(8) LevelDataSet set_{};
};

}  // namespace enttest
