// Fuzz target of the spawner's reading of its placement: the input gives the placement block as
// level data leaves it (type, entry and group texts, the four radii as raw floats, the count,
// limit and wave words), whether the placement has a label, the level mode, the world's spawn
// points (kinds, positions and facings as raw words), the spawner's place and the living
// creatures of the world, then a sequence of operations (frame steps of any length, activation,
// a spawn, the description, the spawned entity going away, a second reset). The spawner must
// keep a known state, spawn at most one entity per operation, keep the mode-3 queue within its
// length limit and describe itself in a text of bounded length.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../game/entities/entity_fixture.h"
#include "fuzz_target.h"
#include "game/gamedata/level_data_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_support.h"
#include "game/world/level_records.h"

namespace spawner_queue {
u32 length();
u32 entry(u32 i);
}  // namespace spawner_queue

namespace {

using namespace enttest;

constexpr u32 kPlainType = 89;  // what the spawner brings into play: a plain entity of the world
constexpr u32 kSpawnerType = 37;

// Reads the input front to back; past its end every read answers zero.
struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    u32 word() {
        u32 v = 0;
        for (int i = 0; i < 4; i++) v |= u32(byte()) << (8 * i);
        return v;
    }
    float real() {
        const u32 v = word();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // A text: one of the names the game knows (the entry names, the default group, a type
    // name), or up to 15 units from the input.
    std::u16string text() {
        static const char16_t* const kKnown[] = {u"creature_runner",
                                                 u"creature_swarm",
                                                 u"creature_swarm_small",
                                                 u"ground",
                                                 u"wall",
                                                 u"ceiling",
                                                 u"burrow",
                                                 u"vent",
                                                 u"drop",
                                                 u"idle",
                                                 u"patrol",
                                                 u"charge",
                                                 u"none",
                                                 u"",
                                                 u"g1"};
        const uint8_t pick = byte();
        if (pick < 0xF0) return kKnown[pick % (sizeof kKnown / sizeof kKnown[0])];
        std::u16string s;
        for (u32 n = pick & 0x0F; n > 0 && !done(); n--) s.push_back(char16_t(byte() | (u32(byte()) << 8)));
        return s;
    }
};

s32 g_mode = 0;
u64 mode_query(u32, u32, u32, u32, u32) { return ret(u32(g_mode)); }

// Every entity of the world answers alive, and no creature, so that the limits count nothing.
u64 answer_yes(u32, u32, u32, u32, u32) { return ret(1); }
u64 answer_no(u32, u32, u32, u32, u32) { return ret(0); }

void tame(TestWorld& w) {
    static std::vector<std::unique_ptr<u32[]>> tables;
    const ObjectVector& all = w.game().allEntities;
    for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (!e || ref<u32>(ref<Entity>(e).vtable + 4 * EntitySlot::BoolQuery12)) continue;
        if (tables.size() > 4096) tables.erase(tables.begin(), tables.begin() + 2048);  // long gone
        tables.emplace_back(std::make_unique<u32[]>(EntitySlot::Count));
        u32* t = tables.back().get();
        std::memcpy(t, ptr<u32>(ref<Entity>(e).vtable), 4 * EntitySlot::Count);
        t[EntitySlot::IsAlive] = ktest::stub_of("spawner_fuzz_yes", answer_yes);
        t[EntitySlot::BoolQuery12] = ktest::stub_of("spawner_fuzz_no", answer_no);
        t[EntitySlot::BodyHit] = ktest::stub_of("spawner_fuzz_no", answer_no);
        if (!t[EntitySlot::Interactable])
            t[EntitySlot::Interactable] = ktest::stub_of("spawner_fuzz_no", answer_no);
        ref<Entity>(e).vtable = gaddr(t);
    }
}

s32 queue_limit() { return s32(load32(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 1052)); }

void check(u32 e) {
    const Spawner& s = ref<Spawner>(e);
    if (s.state < SPAWNER_WAITING || s.state > SPAWNER_FINISHED) std::abort();
    if (s.spawnCount < 0) std::abort();
    const s32 limit = queue_limit();
    if (s32(spawner_queue::length()) > (limit > 0 ? limit : 0)) std::abort();
}

struct Run {
    TestWorld w;
    u32 mode_table[16] = {};
    u32 mode_object = 0;
    LevelNodeDescription placement{};
    NodeBlockB block{};
    std::vector<std::unique_ptr<cu::LocalText>> texts;
    std::vector<std::unique_ptr<LevelPoint>> points;
    std::vector<SharedPtr> shares;
    u32 label[8] = {};
    u32 spawner = 0, player = 0;
    GuestTransform origin = at(0, 0, 0), where = at(0, 0, 0);

    void text(WString& into, const std::u16string& t) {
        texts.emplace_back(std::make_unique<cu::LocalText>(t.c_str(), sp()));
        into = texts.back()->s;
    }
    // The reset reads the placement; what it resolves as a type is spawned as a plain entity
    // (the creatures have their own harnesses), an unknown name stays unknown.
    void reset() {
        f_0019e6c4(spawner, 0, 0, 0, sp());
        Spawner& s = ref<Spawner>(spawner);
        if (s.spawnTypeId != 0) s.spawnTypeId = s32(kPlainType);
        ref<GuestTransform>(spawner + offsetof(Entity, graphicsTransform)) = where;
        if (const u32 b = ref<Entity>(spawner).body.ptr.obj) body_set_transform(b, gaddr(&where));
    }

    void go(Reader& in) {
        cu::slot_vector_reserve(w.game().allEntities, 64, sp());
        g_mode = in.byte() % 5;
        mode_table[LEVEL_MODE_QUERY] = ktest::stub_of("spawner_fuzz_mode", mode_query);
        mode_object = gaddr(mode_table);
        w.game().levelMode.ptr = {gaddr(&mode_object), 0};
        player = w.built();
        w.test_slots(player);
        body_set_transform(ref<Entity>(player).body.ptr.obj, gaddr(&origin));
        w.game().target.ptr = {player, 0};

        const uint8_t shape = in.byte();
        text(block.text1, in.text());
        text(block.text2, in.text());
        text(block.text3, in.text());
        for (float& v : block.value) v = in.real();
        block.int1 = s32(in.word());
        block.int2 = s32(in.word());
        block.int3 = s32(in.word());
        if (!(shape & 1)) placement.blockB.ptr = {gaddr(&block), 0};
        if (shape & 2) placement.firstLabel.ptr = {gaddr(label), 0};
        where = at(in.real(), 0, in.real());
        for (u32 n = in.byte() % 7; n > 0; n--) {
            auto lp = std::make_unique<LevelPoint>();
            std::memset(lp.get(), 0, sizeof(LevelPoint));
            lp->kind = s32(in.word());
            lp->rotation[0][0] = lp->rotation[1][1] = 1;
            lp->rotation[0][2] = in.real(), lp->rotation[1][2] = in.real(), lp->rotation[2][2] = in.real();
            for (int i = 0; i < 3; i++) lp->position[i] = in.real();
            lp->position[3] = 1;
            SharedPtr s = cu::shared_plain(gaddr(lp.get()), sp());
            cu::slot_vector_push(w.game().levelPoints, s, sp());
            shares.push_back(s);
            points.push_back(std::move(lp));
        }

        // Living creatures already in the world, counted against the spawner's limits and the
        // mode-3 queue's.
        const uint8_t crowd = in.byte();
        for (u32 n = crowd % 8; n > 0; n--) {
            const u32 e = w.built();
            if ((crowd & 0x80) && n == 1) ref<Entity>(e).typeId = 25;  // the kind that holds the queue
            w.test_slots(e);
            u32* t = ptr<u32>(ref<Entity>(e).vtable);
            t[EntitySlot::IsAlive] = ktest::stub_of("spawner_fuzz_yes", answer_yes);
            t[EntitySlot::BoolQuery12] = ktest::stub_of("spawner_fuzz_yes", answer_yes);
            t[EntitySlot::BodyHit] = ktest::stub_of("spawner_fuzz_yes", answer_yes);
            w.list(e);
        }

        spawner = gaddr(std::calloc(1, sizeof(Spawner)));
        f_0019dd84(spawner, w.addr(), kSpawnerType, 0, sp());
        ref<Entity>(spawner).placement.ptr = {gaddr(&placement), 0};
        w.test_slots(spawner);
        reset();
        check(spawner);
        for (int step = 0; step < 24 && !in.done(); step++) {
            const uint8_t op = in.byte();
            Spawner& s = ref<Spawner>(spawner);
            const s32 count_before = s.spawnCount;
            switch (op % 6) {
                case 0:
                case 1:
                    tame(w);
                    f_0019ef7c(spawner, u32(in.byte()) * 8, 0, 0, sp());
                    break;
                case 2:
                    f_0019e4b8(spawner, 0, 0, 0, sp());
                    break;
                case 3:
                    f_0019ee84(spawner, 0, 0, 0, sp());
                    break;
                case 4: {
                    WString text{};
                    cu::wstr_empty(text, sp());
                    f_0019ea50(gaddr(&text), spawner, 0, 0, sp());
                    if (wstring_length(text) > 4096) std::abort();
                    cu::wstr_free(text, sp());
                    break;
                }
                default:
                    if (op & 0x80) {
                        reset();
                    } else if (const u32 e = s.spawned.ptr.obj) {
                        ref<Entity>(e).flags |= EF_REMOVED;
                    }
                    break;
            }
            check(spawner);
            if (ref<Spawner>(spawner).spawnCount > count_before + 1) std::abort();
            // A spawner that completed without a chain has taken itself out of play.
            if (ref<Entity>(spawner).flags & EF_REMOVED) break;
        }
    }

    ~Run() {
        w.game().target.ptr = {0, 0};
        w.game().levelMode.ptr = {0, 0};
        if (spawner) {
            ref<Entity>(spawner).placement.ptr = {0, 0};
            f_0019deb4(spawner, 0, 0, 0, sp());
            std::free(ptr<void>(spawner));
        }
        // The points are the harness's own: the world's last reference frees only its block.
        for (auto& s : shares) shared_release(s, sp());
        ObjectVector& points_of_world = w.game().levelPoints;
        for (u32 i = 0; i < cu::slot_vector_size(points_of_world); i++)
            cu::slot_at(points_of_world, i).ptr.obj = 0;
        cu::slot_vector_free(points_of_world, sp());
    }
};

std::vector<uint8_t> seed(uint8_t mode, uint8_t shape, uint8_t entry, float activation, float search,
                          s32 count, s32 living, std::vector<uint32_t> point_kinds, uint8_t crowd,
                          std::vector<uint8_t> ops) {
    std::vector<uint8_t> s;
    auto word = [&](u32 v) {
        for (int i = 0; i < 4; i++) s.push_back(uint8_t(v >> (8 * i)));
    };
    auto real = [&](float f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        word(v);
    };
    s.push_back(mode);
    s.push_back(shape);
    s.push_back(0);      // creature_runner
    s.push_back(entry);  // an entry name
    s.push_back(12);     // the default group
    for (float v : {activation, search, 0.0f, 0.0f}) real(v);
    word(u32(count));
    word(u32(living));
    word(2);  // wave
    real(2.0f);
    real(1.0f);
    s.push_back(uint8_t(point_kinds.size()));
    float x = 1.0f;
    for (u32 k : point_kinds) {
        word(k);
        for (float f : {-1.0f, 0.0f, 0.0f, x, 0.0f, 0.5f}) real(f);
        x += 1.5f;
    }
    s.push_back(crowd);
    for (uint8_t op : ops) s.push_back(op);
    return s;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    // Ops: 0 step (then its length byte in 8 ms units), 2 activate, 3 spawn, 4 describe, 5 the
    // spawned one goes, 0x83 a second reset.
    return {
        seed(0, 0, 3, 3.0f, 0.0f, 1, 0, {}, 0, {0, 40, 0, 40, 4, 5, 0, 2, 4}),
        seed(0, 0, 4, 5.0f, 6.0f, 2, 1, {0x4, 0x10, 0x2}, 0, {3, 4, 5, 0, 10, 3, 0, 100, 4}),
        seed(3, 0, 3, 4.0f, 0.0f, 1, 0, {0x2}, 7, {0, 40, 0, 40, 0, 40, 4, 0x83, 0, 40}),
        seed(0, 2, 6, 0.0f, 3.0f, 3, 0, {0x10, 0x10}, 0, {2, 0, 50, 3, 5, 0, 50, 4}),
        seed(0, 0, 3, 3.0f, 0.0f, 2, 2, {}, 3, {0, 40, 0, 40, 4}),
        seed(1, 1, 0, 2.0f, 2.0f, 1, 0, {0x8}, 0, {0, 40, 3, 4}),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    ktest::ensure_loaded();
    Reader in{data, size};
    Run run;
    run.go(in);
}
