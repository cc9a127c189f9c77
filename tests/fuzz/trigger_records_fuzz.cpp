// Fuzz target of what the level's trigger machinery reads from its placements, records and saved
// states. Each input runs three parts on a fresh fixture world (a real physics world):
//  - a trigger zone of a type built from a placement whose box, radius, event text and link rows
//    come from the bytes (any float, NaN and infinities included), loaded from a saved record
//    whose "disabled" member may be missing or of any value type, then updated as the player
//    moves and the zone is disabled, enabled and loses its placement;
//  - a switch base loaded from a saved "activated" member of any value type;
//  - a group chain whose group record (name, start text, pause, closing delay) and interactables
//    (group names, numbers, active words) come from the bytes, registered, asked for its lowest
//    pending numbers and stepped through its states.
// Each part checks what the product promises of it (a restored state follows the saved member as
// the document reads it as a boolean, and nothing without a member; a NaN point is never inside;
// the lowest pending number is the one the records give).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../game/entities/trigger_fixture.h"
#include "fuzz_bytes.h"
#include "fuzz_target.h"
#include "game/entities/entity_support.h"
#include "game/entities/groups/group_layout.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/zones/zone_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"

using namespace enttest;
using namespace trigtest;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const std::u16string kAlphabet = u"abz_on0";

// Writes one member of a saved record in a way the bytes choose: a boolean, an integer, a float
// or a text, a record without the member, or no record at all. Answers -1 when there is no
// member, else the member as the document reads it as a boolean (numbers may read as one; a
// member that cannot be read as one gives false).
int write_member(TestSaveSlot& slot, const char16_t* record_key, const char16_t* key, fuzzbytes::Reader& in) {
    const uint8_t how = in.byte() % 7;
    if (how == 6) return -1;  // no record at all
    DocCursor c = slot.record(record_key, true);
    switch (how) {
        case 1:
        case 2:
            ps::write_bool(c, key, u8(how == 2), sp());
            break;
        case 3:
            ps::write_int(c, key, s32(in.word()), sp());
            break;
        case 4:
            ps::write_float(c, key, in.real(), sp());
            break;
        case 5: {
            cu::LocalText t(in.text(4, u"true1").c_str(), sp());
            ps::write_text(c, key, t.s, sp());
            break;
        }
        default:
            return -1;  // a record without the member
    }
    return gd::read_bool(c, key, false, sp()) ? 1 : 0;
}

// ---- the trigger zone ----

struct Box {
    float min[4], max[4];
};

void zone_part(fuzzbytes::Reader& in) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    const u32 player = w.built();
    w.test_slots(player);
    w.game().target.ptr.obj = player;

    static const u32 types[] = {38, 39, 40, 41, 43, 44, 45, 48, 49, 50, 113};
    const u32 type = types[in.byte() % (sizeof types / sizeof types[0])];
    Placement placement;
    const std::u16string name = u"zone" + in.text(3, kAlphabet);
    placement.name(name.c_str());
    Box box{};
    const uint8_t shape = in.byte();
    for (float& f : box.min) f = in.real();
    for (float& f : box.max) f = in.real();
    std::vector<std::u16string> texts;
    std::vector<std::tuple<const char16_t*, const char16_t*, s32>> rows;
    const u32 nrows = in.byte() % 4;
    texts.reserve(2 * nrows);
    for (u32 i = 0; i < nrows; i++) {
        static const char16_t* const keys[] = {u"on_enter", u"on_exit", u"on_enter_", u""};
        const uint8_t k = in.byte();
        texts.push_back(k < 200 ? std::u16string(keys[k % 4]) : in.text(10, u"on_exit"));
        texts.push_back(in.text(6, kAlphabet));
        rows.emplace_back(texts[texts.size() - 2].c_str(), texts.back().c_str(), s32(in.word()));
    }
    placement.list(272, rows);
    u32 event_text = 1;

    void* block = std::calloc(1, TRIGGER_ZONE_SIZE + 64);
    const u32 e = gaddr(block);
    f_00136fe4(e, w.addr(), type, 0, sp());
    ref<Entity>(e).placement.ptr.obj = placement.addr();
    ref<u32>(placement.addr() + ZONE_PLACEMENT_BOX) = shape & 1 ? gaddr(&box) : 0;
    ref<float>(placement.addr() + ZONE_PLACEMENT_RADIUS) = in.real();
    ref<u32>(placement.addr() + ZONE_PLACEMENT_EVENT) = shape & 2 ? gaddr(&event_text) : 0;
    std::vector<u32> table(ptr<u32>(ref<Entity>(e).vtable),
                           ptr<u32>(ref<Entity>(e).vtable) + TRIGGER_ZONE_PRIMARY_SLOTS);
    table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
    table[EntitySlot::Remove] = recorder<EntitySlot::Remove>();
    ref<Entity>(e).vtable = gaddr(table.data());
    vcall(e, EntitySlot::Build, placement.addr(), 0, 0, sp());
    TriggerZone& z = ref<TriggerZone>(e);
    check(z.enabled == ((shape & 2) ? 0 : 1));

    const u8 before = z.enabled;
    const int saved = write_member(slot, name.c_str(), u"disabled", in);
    vcall(e, EntitySlot::Load, 0, 0, 0, sp());
    check(z.enabled == (saved == -1 ? before : 1 - saved));

    for (int step = 0; step < 6 && !(ref<Entity>(e).flags & EF_REMOVED); step++) {
        GuestVector v{{in.real(), in.real(), in.real(), 0}};
        body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&v));
        const uint8_t op = in.byte();
        if (op & 1) f_001370e8(e, 0, 0, 0, sp());
        if (op & 2) f_00137214(e, 0, 0, 0, sp());
        if (op & 4) ref<Entity>(e).placement.ptr.obj = 0;
        vcall(e, EntitySlot::Update, op >> 3, 0, 0, sp());
        ref<Entity>(e).placement.ptr.obj = placement.addr();
        check(z.enabled <= 1 && z.inside <= 1);
        const float nan_point[4] = {std::nanf(""), 0, 0, 1};
        check(lo32(f_00136ef4(e, gaddr(nan_point), 0, 0, sp())) == 0);
    }
    ref<Entity>(e).placement.ptr.obj = 0;
    vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
    std::free(block);
    w.game().target.ptr.obj = 0;
    w.game().saveSlot.ptr.obj = 0;
    // The links' timed events: their names and entity references go with the world.
    ObjectVector& events = w.game().timedEvents;
    for (u32 at = events.begin; at < events.end; at += TIMED_EVENT_SIZE) {
        auto& t = ref<TimedEvent>(at);
        shared_release(t.entity.ptr, sp());
        cu::wstr_free(t.name, sp());
    }
    events.end = events.begin;
}

// ---- the switch base ----

u32 g_shown = 0;
uint64_t count_shown(u32, u32, u32, u32, u32) {
    g_shown++;
    return ret(0);
}
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

void switch_part(fuzzbytes::Reader& in) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    void* block = std::calloc(1, sizeof(SwitchBase));
    const u32 e = gaddr(block);
    f_001342f8(e, w.addr(), 16, 0, sp());
    u32 table[SWITCH_PRIMARY_SLOTS];
    std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
    table[95] = ktest::stub_of("switch_fuzz_show", count_shown);
    table[96] = table[97] = ktest::stub_of("switch_fuzz_nothing", nothing);
    ref<Entity>(e).vtable = gaddr(table);
    Placement p;
    const std::u16string name = u"lever" + in.text(2, kAlphabet);
    p.name(name.c_str());
    ref<Entity>(e).placement.ptr.obj = p.addr();
    const int saved = write_member(slot, name.c_str(), SWITCH_ACTIVATED_KEY, in);
    g_shown = 0;
    vcall(e, EntitySlot::Load, 0, 0, 0, sp());
    check(g_shown == (saved == 1 ? 1u : 0u));
    check(ref<SwitchBase>(e).state == SWITCH_ARMED);
    ref<Entity>(e).placement.ptr.obj = 0;
    w.game().saveSlot.ptr.obj = 0;
    f_00134280(e, 0, 0, 0, sp());
    std::free(block);
}

// ---- the group chain ----

// The interactables' table: the base's slots with a use callback, true for the interactable test
// and a recorded removal; one for the whole run.
u32 interactable_table(u32 e) {
    static std::vector<u32> table;
    if (table.empty()) {
        table.assign(INTERACTABLE_SLOT_USE_CALLBACK + 1, 0);
        std::memcpy(table.data(), ptr<u32>(ref<Entity>(e).vtable), 4 * EntitySlot::Count);
        table[EntitySlot::Remove] = recorder<EntitySlot::Remove>();
        table[EntitySlot::NestingChanged] = recorder<EntitySlot::NestingChanged>();
        table[INTERACTABLE_SLOT_USE_CALLBACK] = recorder<INTERACTABLE_SLOT_USE_CALLBACK>();
        table[EntitySlot::Interactable] = ktest::stub_of("trigger_test_true", answer_true);
    }
    return gaddr(table.data());
}

struct Interactable {
    Placement placement;
    std::vector<u8> record = std::vector<u8>(96, 0);
    u32 e = 0;
    s32 number = 0;
    u32 active = 0;
    bool member = false;
};

void chain_part(fuzzbytes::Reader& in) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    calls().clear();
    const std::u16string name = in.byte() & 1 ? u"chain_" + in.text(2, u"0123") : in.text(8, u"chain_1");
    static const char16_t* const params[] = {u"start", u"", u"chain_", u"start "};
    const uint8_t pk = in.byte();
    const std::u16string param = pk < 200 ? std::u16string(params[pk % 4]) : in.text(6, u"start");
    GroupRecord record{};
    cu::wstr_literal(record.name, name.c_str(), sp());
    cu::wstr_literal(record.param, param.c_str(), sp());
    record.pause = s32(in.byte()) - 8, record.closeDelay = s32(in.byte()) - 8;
    Placement p;
    p.name(name.c_str());
    const u32 ra = gaddr(&record);
    std::memcpy(p.block + PLACEMENT_GROUP_RECORD, &ra, 4);
    auto chain =
        std::make_unique<Trigger>(w, f_001c5728, u32(sizeof(GroupChainTrigger)), 88, EntitySlot::Count);
    ref<Entity>(chain->e).placement.ptr.obj = p.addr();
    vcall(chain->e, EntitySlot::Build, 0, 0, 0, sp());
    GroupChainTrigger& c = chain->as<GroupChainTrigger>();

    std::vector<std::unique_ptr<Interactable>> members(in.byte() % 7);
    for (auto& m : members) {
        m = std::make_unique<Interactable>();
        const uint8_t g = in.byte();
        const std::u16string group = g < 160 ? name : g < 220 ? name + u"x" : in.text(4, kAlphabet);
        m->member = group == name;
        cu::wstr_literal(ref<WString>(gaddr(m->record.data()) + INTERACTABLE_GROUP_NAME), group.c_str(),
                         sp());
        const uint8_t k = in.byte();
        m->number = k < 240 ? s32(k % 9) - 1 : s32(in.word());
        ref<s32>(gaddr(m->record.data()) + INTERACTABLE_NUMBER) = m->number;
        const u32 a = gaddr(m->record.data());
        std::memcpy(m->placement.block + PLACEMENT_INTERACTABLE_RECORD, &a, 4);
        m->e = w.entity(21);
        ref<Entity>(m->e).placement.ptr.obj = m->placement.addr();
        w.list(m->e);
        ref<Entity>(m->e).vtable = interactable_table(m->e);
        m->active = in.byte() % 4;
        ref<u32>(m->e + 372) = m->active;
    }
    vcall(chain->e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    // The lowest pending number from a start: the smallest number of a pending member of the
    // group from there up, or -1.
    for (int q = 0; q < 3; q++) {
        const s32 from = s32(in.byte() % 10) - 1;
        s32 expect = -1;
        bool any = false;
        for (const auto& m : members)
            if (m->member && m->active <= 1 && m->number >= from && (!any || m->number < expect))
                expect = m->number, any = true;
        check(s32(lo32(f_001c5990(chain->e, u32(from), 0, 0, sp()))) == expect);
    }
    for (int step = 0; step < 8; step++) {
        const uint8_t op = in.byte();
        switch (op % 4) {
            case 0:
                f_001c60c4(chain->e, 0, 0, 0, sp());
                break;  // one done
            case 1:
                f_001c60e0(chain->e, op >> 2, 0, 0, sp());
                break;  // advance from a number
            case 2: {
                cu::LocalText t(op & 4 ? name.c_str() : u"start", sp());
                vcall(chain->e, EntitySlot::PlacementEventA, 0, t.addr(), 0, sp());
                break;
            }
            default:
                vcall(chain->e, EntitySlot::Update, op >> 2, 0, 0, sp());
                break;
        }
        check(c.state >= CHAIN_WAITING && c.state <= CHAIN_FINISHED);
    }
    cu::slot_vector_free(w.game().allEntities, sp());
    for (auto& m : members) {
        ref<Entity>(m->e).placement.ptr.obj = 0;
        cu::wstr_free(ref<WString>(gaddr(m->record.data()) + INTERACTABLE_GROUP_NAME), sp());
    }
    chain.reset();
    cu::wstr_free(record.name, sp());
    cu::wstr_free(record.param, sp());
    w.game().saveSlot.ptr.obj = 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // A box zone with two links, saved disabled; the player walks in and out; a switch saved
    // activated; a starting chain with three numbered members and one of another group.
    seeds.push_back({0,   2,  0,   1,   1,   121, 121, 121, 125, 129, 133, 129, 125, 2,   0,   1,   1,   5,
                     0,   0,  0,   1,   1,   1,   7,   0,   0,   0,   129, 2,   125, 125, 125, 0,   125, 125,
                     125, 16, 141, 125, 125, 8,   125, 125, 125, 2,   141, 141, 141, 0,   125, 125, 125, 4,
                     1,   0,  2,   1,   0,   0,   8,   8,   4,   0,   3,   0,   0,   1,   5,   2,   200, 1,
                     0,   0,  2,   3,   5,   0,   0,   3,   1,   2,   5,   0,   4,   1,   8,   7,   16});
    // A sphere zone of NaN radius with an event text, a float saved state; a text saved
    // activation; an empty chain whose start text is no start.
    seeds.push_back({4,   1,   9,   2, 250, 251, 252, 253, 254, 255, 0, 0, 0, 250, 4, 125, 125, 125, 1,
                     250, 250, 250, 7, 0,   5,   3,   116, 114, 117, 0, 2, 1, 0,   4, 0,   0,   9,   9});
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzzbytes::Reader in(data, size);
    zone_part(in);
    switch_part(in);
    chain_part(in);
}
