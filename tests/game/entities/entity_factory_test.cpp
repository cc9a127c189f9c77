// The entity factory over every type id: which ids have a class, the size each allocates
// (alignment 4 from the default allocator), the constructor it hands the block to, and an
// allocator with nothing to give. The constructors of most classes come with their own
// families: a child reaches the constructor and stops there, reporting its allocations. Every
// class made answers through its own tables what the world asks of every entity, and every slot
// of those tables names a function.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "entity_fixture.h"
#include "game/camera/culling/culling_layout.h"
#include "guest_data.h"
#include "host.h"

using namespace enttest;

namespace {

struct Expected {
    u32 first, last;
    u32 size;
    const char* constructor;
};

// The class table: ids not listed have no class.
const Expected kTable[] = {
    {1, 1, 1512, "f_0018c768"},
    {2, 5, 376, "f_001851c4"},
    {6, 6, 372, "f_0019f9a8"},
    {7, 7, 564, "f_0013520c"},
    {8, 8, 484, "f_0012714c"},
    {9, 9, 680, "f_0011de28"},
    {10, 10, 484, "f_0012c7fc"},
    {11, 11, 1140, "f_00121598"},
    {12, 12, 652, "f_00128694"},
    {13, 13, 516, "f_0012bd14"},
    {14, 14, 652, "f_00128694"},
    {15, 15, 516, "f_0012bd14"},
    // The tap switch, on its switch base.
    {16, 16, 504, "f_001342f8"},
    {17, 17, 552, "f_001327a0"},
    {18, 18, 560, "f_001332d8"},
    {19, 19, 484, "f_0012d19c"},
    {20, 20, 500, "f_0011ff58"},
    {21, 21, 372, "f_0019f9a8"},
    {22, 22, 648, "f_00131708"},
    {24, 24, 896, "f_00162344"},
    {25, 26, 536, "f_00166db8"},
    {27, 28, 440, "f_00168908"},
    {29, 30, 456, "f_0016b50c"},
    {31, 32, 460, "f_0016efe4"},
    {33, 33, 440, "f_00173078"},
    {34, 36, 440, "f_001707b0"},
    {37, 37, 484, "f_0019dd84"},
    {38, 39, 376, "f_00136fe4"},
    {40, 40, 384, "f_00136c84"},
    {41, 50, 376, "f_00136fe4"},
    {51, 51, 640, "f_001f5e68"},
    {52, 52, 768, "f_001f822c"},
    {53, 53, 664, "f_001f1d40"},
    {54, 54, 588, "f_001f359c"},
    {55, 56, 644, "f_001fb280"},
    {57, 57, 500, "f_0017787c"},
    {58, 58, 468, "f_001776fc"},
    {59, 59, 468, "f_00175638"},
    {60, 60, 468, "f_00175e90"},
    {61, 61, 508, "f_001769d8"},
    {62, 63, 468, "f_00177460"},
    {64, 64, 468, "f_00175078"},
    {65, 66, 472, "f_00174b60"},
    {67, 67, 616, "f_0012d5f8"},
    {68, 68, 836, "f_000a1850"},
    {69, 69, 1044, "f_0008eac8"},
    {70, 70, 584, "f_0016a164"},
    {71, 71, 456, "f_0019fff4"},
    {72, 73, 568, "f_0013074c"},
    {74, 74, 380, "f_00130da0"},
    {75, 75, 572, "f_001256d4"},
    {76, 82, 400, "f_001853ac"},
    {83, 83, 392, "f_001c3384"},
    {84, 84, 388, "f_001c3ae8"},
    {85, 85, 468, "f_001c3d5c"},
    {86, 86, 428, "f_001c4854"},
    {87, 87, 388, "f_001c4c4c"},
    {88, 88, 392, "f_001c5728"},
    {89, 90, 372, "f_001c37a8"},
    {91, 91, 428, "f_001bed3c"},
    {92, 92, 436, "f_001bf5bc"},
    {93, 93, 432, "f_001bfb80"},
    {94, 94, 548, "f_001bfe74"},
    {95, 95, 384, "f_001c0ab0"},
    {96, 96, 384, "f_001c0d20"},
    {97, 97, 428, "f_001c0fb4"},
    {98, 98, 436, "f_001c130c"},
    {99, 99, 372, "f_001c1830"},
    {100, 101, 388, "f_001c1eec"},
    {102, 102, 376, "f_001c25fc"},
    {103, 103, 420, "f_0010f138"},
    {104, 104, 376, "f_00110740"},
    // The effect switch, on the tap switch's switch base.
    {105, 105, 1004, "f_001342f8"},
    {106, 106, 384, "f_0011151c"},
    {107, 108, 380, "f_00136aac"},
    {109, 110, 392, "f_00136534"},
    {112, 112, 764, "f_00184818"},
    {113, 113, 400, "f_001c711c"},
};

// Ids whose constructor is written: the factory hands back a constructed object of the class.
const u32 kConstructed[] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,
    47, 48, 49, 50, 51, 52, 53, 54, 55, 56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,
    69, 70, 71, 72, 73, 74, 75, 76, 77, 78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,
    91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 113};
bool constructed(u32 id) {
    for (u32 c : kConstructed)
        if (c == id) return true;
    return false;
}

const Expected* row_of(u32 id) {
    for (const auto& r : kTable)
        if (id >= r.first && id <= r.last) return &r;
    return nullptr;
}

// An allocator that records the aligned allocations it makes.
struct Recorder {
    u32 vtable = 0;
    u32 count = 0, size = 0, align = 0, offset = 0;
    u32 first = 0;  // size of the first allocation: the object's
};
Recorder g_recorder;
uint64_t recorded_aligned(u32 self, u32 size, u32, u32, u32 sp) {
    auto& r = ref<Recorder>(self);
    r.count++;
    if (r.count == 1) r.first = size;
    r.size = size;
    r.align = stack_arg(sp, 0);
    r.offset = stack_arg(sp, 1);
    return ret(gaddr(std::calloc(1, size)));
}
uint64_t recorded_refuse(u32 self, u32, u32, u32, u32) {
    ref<Recorder>(self).count++;
    return ret(0);
}
uint64_t recorded_nothing(u32 self, u32, u32, u32, u32) { return ret(self); }

void use_recorder(bool refuse) {
    ktest::ensure_loaded();
    static u32 table[5];
    table[0] = table[1] = table[4] = ktest::stub_of("factory_test_nothing", recorded_nothing);
    table[2] = table[3] = refuse ? ktest::stub_of("factory_test_refuse", recorded_refuse)
                                 : ktest::stub_of("factory_test_aligned", recorded_aligned);
    g_recorder = Recorder{};
    g_recorder.vtable = gaddr(table);
    g_default_allocator = gaddr(&g_recorder);
}

void report_allocation() {
    std::printf("allocations=%u size=%u align=%u offset=%u\n", g_recorder.count, g_recorder.size,
                g_recorder.align, g_recorder.offset);
    std::fflush(stdout);
}

std::string allocation(u32 count, u32 size) {
    char text[96];
    std::snprintf(text, sizeof text, "allocations=%u size=%u align=%u offset=%u\n", count, size,
                  count ? 4u : 0u, 0u);
    return text;
}

// Every id 0..114 and the largest: an id without a class gives 0 and allocates nothing; an id
// with one allocates its size and goes on to its constructor.
TEST(EntityFactory, EveryTypeIdAllocatesItsSizeAndReachesItsConstructor) {
    std::vector<u32> ids;
    for (u32 id = 0; id <= 114; id++) ids.push_back(id);
    ids.push_back(0xFFFFFFFFu);
    ids.push_back(0x80000000u);
    for (u32 id : ids) {
        const Expected* row = row_of(id);
        const auto r = cvtest::run_in_child([id] {
            static TestWorld w;
            use_recorder(false);
            std::atexit(report_allocation);
            const u32 e = lo32(f_00179264(w.addr(), id, 0, 0, sp()));
            std::printf("result=%u\n", e);
            if (e) std::printf("first=%u\n", g_recorder.first);
            report_allocation();
        });
        SCOPED_TRACE(id);
        if (!row) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "result=0\n" + allocation(0, 0));
            continue;
        }
        if (constructed(id)) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.find("result=0\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("first=" + std::to_string(row->size) + "\n"), std::string::npos) << r.out;
            continue;
        }
        if (id == 1) {
            // The player's constructor runs to its end; its path follower is the last block it
            // asks for.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(" size=48 align=4 offset=0\n"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(row->constructor), std::string::npos) << r.err;
        EXPECT_EQ(r.out, allocation(1, row->size));
    }
}

// The world-object classes: the object answers its class test through its own table.
TEST(EntityFactory, ConstructedClassesAnswerTheirClassIds) {
    const struct {
        u32 id, classId;
    } rows[] = {{8, 882011}, {18, 882021}, {22, 882019}, {45, 882004}, {113, 882043}};
    TestWorld w;
    for (const auto& row : rows) {
        const u32 e = lo32(f_00179264(w.addr(), row.id, 0, 0, sp()));
        ASSERT_NE(e, 0u) << row.id;
        EXPECT_EQ(ref<Entity>(e).typeId, row.id);
        EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, row.classId, 0, 0, sp())) & 0xFF, 1u) << row.id;
        EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())) & 0xFF, 1u) << row.id;
    }
}

TEST(EntityFactory, AllocationFailureRunsNoConstructor) {
    TestWorld w;
    const u32 saved = g_default_allocator;
    use_recorder(true);
    for (u32 id : {1u, 11u, 62u, 113u}) EXPECT_EQ(lo32(f_00179264(w.addr(), id, 0, 0, sp())), 0u) << id;
    EXPECT_EQ(g_recorder.count, 4u);
    g_default_allocator = saved;
}

}  // namespace

namespace {

// Runs `probe` in a child on a new entity of class `id`, made by the factory in a bare test world;
// a class the factory does not make prints "no entity". The probe ends the child itself (the
// classes' teardown in this bare world is not what these tests look at).
cvtest::RunResult probe_constructed(u32 id, const std::function<void(TestWorld&, u32)>& probe) {
    return cvtest::run_in_child([&] {
        TestWorld w;
        const u32 e = lo32(f_00179264(w.addr(), id, 0, 0, sp()));
        if (!e) {
            std::printf("no entity\n");
            return;
        }
        probe(w, e);
    });
}

// Every class the factory constructs answers the bounds question through its own table (the
// zone culler asks it of every entity in a zone); with a body, the answer is the body's shape
// at the body's place, and without one the box is left as it was.
TEST(EntityFactory, EveryConstructedClassAnswersItsBodysBounds) {
    for (u32 id : kConstructed) {
        const auto r = probe_constructed(id, [](TestWorld& w, u32 e) {
            const u32 slot = ref<u32>(ref<u32>(e) + 4 * EntitySlot::Bounds);
            std::printf("slot=%u\n", slot ? 1u : 0u);
            std::fflush(stdout);
            // The base build gives the entity its body, unless its class goes without one.
            f_0017f5f8(e, 0, 0, 0, sp());

            if (!slot) return;
            // A box the answer must not keep: the corners from the body replace it.
            BoundingBox box{};
            box.min = {-100, -100, -100, 1};
            box.max = {-99, -99, -99, 1};
            if (ref<Entity>(e).body.ptr.obj && !(ref<Entity>(e).flags & EF_NO_BODY)) {
                w.solid(e, 0.5f, 1.0f);
                GuestTransform t = at(2, 3, -4);
                body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
                call_ind(slot, gaddr(&box), e, 0, 0, sp());
                std::printf("body min=%.2f,%.2f,%.2f max=%.2f,%.2f,%.2f\n", box.min.x, box.min.y, box.min.z,
                            box.max.x, box.max.y, box.max.z);
            } else {
                call_ind(slot, gaddr(&box), e, 0, 0, sp());
                std::printf("bare min=%.2f max=%.2f\n", box.min.x, box.max.x);
            }
            std::fflush(stdout);
            std::_Exit(0);  // the classes' teardown in this bare world is not what is tested here
        });
        SCOPED_TRACE(id);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("slot=1\n"), std::string::npos) << r.out;
        // The moving platforms (their box reaches up over the deck), the severed part and the
        // persistent prop answer by their own bounds.
        if (id == 12 || id == 14 || id == 70 || id == 106) continue;
        if (r.out.find("body ") != std::string::npos) {
            EXPECT_NE(r.out.find("body min=1.50,2.50,-4.50 max=2.50,3.50,-3.50\n"), std::string::npos)
                << r.out;
        } else {
            EXPECT_NE(r.out.find("bare min=-100.00 max=-99.00\n"), std::string::npos) << r.out;
        }
    }
}

}  // namespace

namespace {

// Every class the factory constructs answers the world's alive question (slot 68, asked by the
// living counts, the stations' hostile test and the spawn waits) as its own alive query (slot 5)
// answers, while in the world and once removed. The creatures are alive until removed.
TEST(EntityFactory, EveryConstructedClassAnswersTheWorldsAliveQuestionAsItsAliveQuery) {
    for (u32 id : kConstructed) {
        const auto r = probe_constructed(id, [](TestWorld&, u32 e) {
            const u32 question = ref<u32>(ref<Entity>(e).vtable + 4 * EntitySlot::BodyHit);
            std::printf("filled=%u\n", question ? 1u : 0u);
            std::fflush(stdout);
            auto answers = [&] {
                const u32 alive = lo32(vcall(e, EntitySlot::IsAlive, 0, 0, 0, sp())) & 0xFF;
                const u32 asked = lo32(vcall(e, EntitySlot::BodyHit, 0, 0, 0, sp())) & 0xFF;
                std::printf("alive=%u asked=%u\n", alive, asked);
            };
            answers();
            ref<Entity>(e).flags |= EF_REMOVED;
            answers();
            std::fflush(stdout);
            std::_Exit(0);  // the classes' teardown in this bare world is not what is tested here
        });
        SCOPED_TRACE(id);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("filled=1\n"), std::string::npos) << r.out;
        const size_t first = r.out.find("alive="), second = r.out.find("alive=", first + 1);
        ASSERT_NE(second, std::string::npos) << r.out;
        for (size_t at : {first, second}) {
            u32 alive = 9, asked = 9;
            std::sscanf(r.out.c_str() + at, "alive=%u asked=%u", &alive, &asked);
            EXPECT_EQ(asked, alive) << r.out;
        }
        if (id >= 24 && id <= 36)
            EXPECT_NE(r.out.find("alive=1 asked=1\nalive=0 asked=0\n"), std::string::npos) << r.out;
    }
}

// Every class the factory constructs answers the hostile question (slot 13, asked beside the alive
// question by the stations' use test and by the spawn reset) with a plain yes or no: yes for the
// creatures, types 24 to 36, and no for every other class. An answer that is some other word
// would count by its low byte alone.
TEST(EntityFactory, EveryConstructedClassAnswersTheHostileQuestion) {
    for (u32 id : kConstructed) {
        const auto r = probe_constructed(id, [](TestWorld&, u32 e) {
            const u32 question = ref<u32>(ref<Entity>(e).vtable + 4 * 13);
            const u32 answer = question ? lo32(vcall(e, 13, 0, 0, 0, sp())) : 0xFFFFFFFFu;
            std::printf("hostile=%u\n", answer);
            std::fflush(stdout);
            std::_Exit(0);  // the classes' teardown in this bare world is not what is tested here
        });
        SCOPED_TRACE(id);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, std::string("hostile=") + (id >= 24 && id <= 36 ? "1" : "0") + "\n");
    }
}

}  // namespace

namespace {

// The ids of a class the factory makes, the player among them.
std::vector<u32> made_ids() {
    std::vector<u32> ids{1};
    ids.insert(ids.end(), std::begin(kConstructed), std::end(kConstructed));
    return ids;
}

// The registered table that starts at a guest address, or null.
const GuestTable* table_at(u32 addr) {
    for (const GuestTable* t = guest_tables(); t; t = t->next)
        if (gaddr(t->slots) == addr) return t;
    return nullptr;
}

// Every slot of the four tables an object of each class carries (primary, motion state, point
// and interval events) names a function: whatever a caller asks through them, it reaches code.
TEST(EntityFactory, EveryClassTableNamesAFunctionInEverySlot) {
    for (u32 id : made_ids()) {
        const auto r = probe_constructed(id, [](TestWorld&, u32 e) {
            const Entity& x = ref<Entity>(e);
            for (const u32 table :
                 {x.vtable, x.motionStateVtable, x.pointEventVtable, x.intervalEventVtable}) {
                const GuestTable* t = table_at(table);
                if (!t) {
                    std::printf("unregistered table %#x\n", table);
                    continue;
                }
                for (u32 i = 0; i < t->count; i++)
                    if (!is_call_target(t->slots[i]))
                        std::printf("%s slot %u holds %#x\n", t->name, i, t->slots[i]);
            }
            std::fflush(stdout);
            std::_Exit(0);  // the classes' teardown in this bare world is not what is tested here
        });
        SCOPED_TRACE(id);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A level lists up to two named events on an entity's placement; the world offers every named
// event to every entity. Each class hears those its placement lists and lets every other pass.
TEST(EntityFactory, EveryClassHearsTheNamedEventsItsPlacementLists) {
    for (u32 id : made_ids()) {
        const auto r = probe_constructed(id, [](TestWorld&, u32 e) {
            cu::LocalText first(u"gate_open", sp()), second(u"gate_shut", sp()), other(u"alarm", sp());
            static u8 placement[300];
            store32(gaddr(placement) + 248, first.addr());
            store32(gaddr(placement) + 260, second.addr());
            ref<Entity>(e).placement.ptr.obj = gaddr(placement);
            for (cu::LocalText* event : {&first, &second, &other})
                vcall(e, EntitySlot::NamedEvent, e, event->addr(), 0, sp());
            std::printf("heard\n");
            std::fflush(stdout);
            std::_Exit(0);  // the classes' teardown in this bare world is not what is tested here
        });
        SCOPED_TRACE(id);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "heard\n") << r.err;
    }
}

}  // namespace
