// Spawning: the world fog on a level's appearances (tagged, modulating and distance-faded ones
// left out), the zone lookups, the empty handles, the type-109 fetch, and the spawn paths up to
// the constructors the entity factory calls.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "../camera/camera_test_util.h"
#include "game/world/world_constants.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

class Spawning : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        camtest::ensure_environment();
        entity_calls().clear();
    }
    BareWorld w;
};

u32 fog_of(u32 appearance) { return ref<Appearance>(appearance).fog; }

TEST_F(Spawning, FogGoesOnEveryAppearanceButTaggedModulatingAndFadedOnes) {
    const u32 fog = lo32(f_0036226c(0, 0, 0, 0, sp()));
    scene::add_ref(fog, sp());
    w.g->fogA = fog;
    const std::u16string tagged = std::u16string(u"wall_") + world_k::NO_FOG_TAG + u"_2";
    const u32 plain = camtest::appearance(u"floor"), glow = camtest::appearance(u"glow", 65);
    const u32 shade = camtest::appearance(u"shade", 66), tag = camtest::appearance(tagged);
    const u32 faded_first = camtest::appearance(u"faded0"), faded_second = camtest::appearance(u"faded1");
    const u32 root = camtest::group(u"root");
    const u32 m1 = camtest::mesh(u"m1", {plain, glow, shade, tag});
    const u32 faded = camtest::mesh(u"faded", {faded_first, faded_second});
    camtest::add(root, m1);
    camtest::add(root, faded);
    // The faded mesh is held by a distance fade record (its first word is the mesh).
    u32 fade_record[19] = {faded};
    SharedPtr fade{gaddr(fade_record), 0};
    cu::slot_vector_push(w.g->proximityFades, fade, sp());

    f_002259b4(w.addr(), root, 0, 0, sp());
    EXPECT_EQ(fog_of(plain), fog);
    EXPECT_EQ(fog_of(glow), fog) << "adding appearances are fogged too";
    EXPECT_EQ(fog_of(shade), 0u);
    EXPECT_EQ(fog_of(tag), 0u);
    EXPECT_EQ(fog_of(faded_first), 0u);
    EXPECT_EQ(fog_of(faded_second), fog);
    f_002259b4(w.addr(), 0, 0, 0, sp());  // no node: nothing happens
    for (u32 o : {root, m1, faded, plain, glow, shade, tag, faded_first, faded_second}) camtest::drop(o);
}

TEST_F(Spawning, NameSearchFindsTheFirstPosition) {
    struct Case {
        const char16_t *text, *lit;
        s32 want;
    } cases[] = {{u"abcabc", u"bc", 1}, {u"abc", u"", 0}, {u"ab", u"abc", -1},
                 {u"abc", u"x", -1},    {u"", u"", 0},    {u"aab", u"ab", 1}};
    for (const Case& c : cases) {
        WString s{};
        cu::wstr_literal(s, c.text, sp());
        u32 n = 0;
        while (c.lit[n]) n++;
        EXPECT_EQ(s32(lo32(f_0021cc2c(gaddr(&s), gaddr(c.lit), n, 0, sp()))), c.want);
        cu::wstr_free(s, sp());
    }
}

TEST_F(Spawning, ZoneLookupAsksEachEntitysZoneTest) {
    FakeEntity plain, zone7;
    zone7.answers[EntitySlot::CarryQuery] = 1;
    w.own(plain);
    w.own(zone7);
    float point[4] = {1, 2, 3, 0};
    // No entity is a zone of the slot-9 kind: no box is asked for.
    EXPECT_EQ(lo32(f_0021e338(w.addr(), gaddr(point), 0, 0, sp())), 0u);
    EXPECT_EQ(entities_called(EntitySlot::SpawnModeQuery), (std::vector<u32>{plain.addr(), zone7.addr()}));
    EXPECT_TRUE(entities_called(EntitySlot::Bounds).empty());
    // The slot-7 zone's box is fetched and tested: a point inside finds the zone, one outside
    // finds none.
    zone7.bounds(0, 0, 0, 5, 5, 5);
    EXPECT_EQ(lo32(f_0021e3ec(w.addr(), gaddr(point), 0, 0, sp())), zone7.addr());
    EXPECT_EQ(entities_called(EntitySlot::Bounds), std::vector<u32>{zone7.addr()});
    float outside[4] = {1, 6, 3, 0};
    EXPECT_EQ(lo32(f_0021e3ec(w.addr(), gaddr(outside), 0, 0, sp())), 0u);
    EXPECT_EQ(entities_called(EntitySlot::Bounds).size(), 2u);
}

TEST_F(Spawning, EmptyHandlesHaveAFreshBlockEach) {
    SharedPtr a{}, b{};
    f_0021d9ec(gaddr(&a), 0, 0, 0, sp());
    f_0021da74(gaddr(&b), 0, 0, 0, sp());
    EXPECT_TRUE(is_empty_handle(a));
    EXPECT_TRUE(is_empty_handle(b));
    EXPECT_NE(a.ctrl, b.ctrl);
    EXPECT_EQ(ref<u8>(a.ctrl + 13), 0);
    shared_release(a, sp());
    shared_release(b, sp());
}

TEST_F(Spawning, TheType109EntityIsFoundBeforeOneIsSpawned) {
    FakeEntity other(5), single(109);
    w.own(other);
    w.own(single);
    // Found, but not of the class that takes the value: nothing else happens.
    f_002263b0(w.addr(), 77, 0, 0, sp());
    EXPECT_EQ(slots_called(single.addr()), std::vector<u32>{EntitySlot::IsA});
    EXPECT_EQ(entity_calls()[0].a, world_k::SINGLETON_CLASS_ID);
    EXPECT_EQ(use_count(cu::slot_at(w.g->allEntities, 1).ptr.ctrl), 1) << "its handle was released";
    // Of that class: it is handed the value by the overlay's operation (the fake has no quads to
    // colour, so the call returns).
    single.answers[EntitySlot::IsA] = 1;
    const auto r = childstop::run([&] { f_002263b0(w.addr(), 77, 0, 0, sp()); });
    EXPECT_EQ(r.status, 0) << r.err;
    // None there: the entity factory makes and builds one, and the spawn files it in the world's
    // entity list.
    BareWorld empty;
    const auto spawned = childstop::run([&] {
        f_002263b0(empty.addr(), 77, 0, 0, sp());
        const std::vector<u32> listed = empty.entities();
        std::fprintf(stderr, "listed=%zu type=%u\n", listed.size(),
                     listed.empty() ? 0u : ref<Entity>(listed[0]).typeId);
    });
    EXPECT_EQ(spawned.status, 0) << spawned.err;
    EXPECT_NE(spawned.err.find("listed=1 type=109"), std::string::npos) << spawned.err;
}

TEST_F(Spawning, SpawnPathsReachTheirFirstEntityOperation) {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float pos[4] = {1, 2, 3, 0}, dir[4] = {0, 0, 1, 0};
    auto report = [&](const SharedPtr& h) {
        const std::vector<u32> listed = w.entities();
        std::fprintf(stderr, "spawned type=%u listed=%zu same=%d\n", h.obj ? ref<Entity>(h.obj).typeId : 0u,
                     listed.size(), int(listed.size() == 1 && listed[0] == h.obj));
    };
    struct Path {
        const char* what;
        std::function<void()> body;
        const char* stop;  // the report a path other than type 3's gives
    } paths[] = {
        {"by type id",
         [&] {
             SharedPtr h{};
             f_00226160(gaddr(&h), w.addr(), 3, gaddr(m), sp());
             report(h);
         },
         nullptr},
        {"at the default transform",
         [&] {
             SharedPtr h{};
             f_00226380(gaddr(&h), w.addr(), 3, 0, sp());
             report(h);
         },
         nullptr},
        {"aimed along +Z",
         [&] {
             SharedPtr h{};
             StackArgs st(sp(), {gaddr(dir)});
             f_00226218(gaddr(&h), w.addr(), 3, gaddr(pos), st.sp);
             report(h);
         },
         nullptr},
        {"by type name",
         [&] {
             u32 record[40] = {};
             cu::wstr_literal(ref<WString>(gaddr(record) + 116), u"creature_heavy", sp());
             SharedPtr slot{gaddr(record), 0};
             SharedPtr h{};
             f_00228ce8(gaddr(&h), w.addr(), gaddr(&slot), 0, sp());
             report(h);
         },
         "spawned type=24 listed=1 same=1"},
    };
    // Each reaches the entity factory, which starts with the type's constructor; the entity (the
    // level collision of type 3, the heavy creature of type 24 by its name) is constructed, filed
    // into the world's entity list and handed back.
    for (const Path& p : paths) {
        const auto r = childstop::run(p.body);
        const char* want = p.stop ? p.stop : "spawned type=3 listed=1 same=1";
        EXPECT_EQ(r.status, 0) << p.what << "\n" << r.err;
        EXPECT_NE(r.err.find(want), std::string::npos) << p.what << "\n" << r.err;
    }
    // A type name the registry does not know spawns nothing: an empty handle.
    u32 record[40] = {};
    cu::wstr_literal(ref<WString>(gaddr(record) + 116), u"Crate", sp());
    SharedPtr slot{gaddr(record), 0};
    SharedPtr h{};
    f_00228ce8(gaddr(&h), w.addr(), gaddr(&slot), 0, sp());
    EXPECT_TRUE(is_empty_handle(h));
    EXPECT_TRUE(w.entities().empty());
    shared_release(h, sp());
}

// The world files a spawned entity in its lists by its flag word, read after its Build: the actor
// list (0x10000), the update list (unless 0x40), the late-update list (0x2000), the 0x4000 list, the
// scene list (unless 0x800) and the circular 0x8000 list. One table over every factory type that
// spawns in a bare world; each spawn runs in a child of its own.
TEST_F(Spawning, EachSpawnedEntityIsInTheListsItsFlagsName) {
    struct Bit {
        u32 flag;
        bool set_means_listed;
    };
    const Bit bits[] = {{EF_ACTOR, true},        {EF_NO_UPDATE, false}, {EF_POST_UPDATE, true},
                        {EF_LIST_C, true},       {EF_NO_MODEL, false},  {EF_LIST_D, true}};
    int spawned = 0;
    std::set<std::pair<u32, bool>> seen;  // (flag, set) over every spawned type
    std::string wrong;
    for (u32 type = 0; type <= 114; type++) {
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                SharedPtr h{};
                f_00226160(gaddr(&h), w.addr(), type, gaddr(m), sp());
                if (!h.obj) std::_Exit(3);
                const u32 e = h.obj;
                auto in = [&](const ObjectVector& v) {
                    const std::vector<u32> p = BareWorld::pointers(v);
                    return std::count(p.begin(), p.end(), e) == 1 ? 1 : 0;
                };
                int circular = 0;
                const u32 head = gaddr(w.g->flag8000Entities);
                for (u32 n = w.g->flag8000Entities[0]; n != head; n = ref<u32>(n)) circular += ref<u32>(n + 8) == e;
                std::printf("flags=%u lists=%d%d%d%d%d%d\n", ref<Entity>(e).flags, in(w.g->flag10000Entities),
                            in(w.g->updateEntities), in(w.g->lateUpdateEntities), in(w.g->flag4000Entities),
                            in(w.g->sceneEntities), circular);
                std::fflush(stdout);
                std::_Exit(0);
            },
            30);
        unsigned flags = 0;
        char lists[8] = {};
        if (r.status != 0 || std::sscanf(r.out.c_str(), "flags=%u lists=%6s", &flags, lists) != 2) continue;
        spawned++;
        for (size_t i = 0; i < std::size(bits); i++) {
            const bool set = (flags & bits[i].flag) != 0;
            seen.insert({bits[i].flag, set});
            const bool listed = lists[i] == '1';
            if (listed != (set == bits[i].set_means_listed))
                wrong += "type " + std::to_string(type) + " flag " + std::to_string(bits[i].flag) + "\n";
        }
    }
    EXPECT_EQ(wrong, "");
    EXPECT_GE(spawned, 40) << "types that spawn in a bare world";
    // The table is no table unless the types between them set and clear most of the bits.
    for (const Bit& b : bits)
        for (bool set : {false, true})
            EXPECT_TRUE(seen.count({b.flag, set})) << "no spawned type has flag " << b.flag << (set ? " set" : " clear");
}

}  // namespace
