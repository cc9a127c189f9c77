// Fuzz target of the level entities' loads from their save records: the input's first byte picks
// the class (lockable door, moving platform or lift, pick-up, persistent prop, item socket, loot
// container, unlock terminal, socket item) and its starting state, then a sequence of writes into
// the entity's record in the world's save document (the class's own members and the entity
// base's, each of any value type, numbers of any value, texts naming what the world holds or
// not), then the entity loads. Each class must come out in a state it can have: a door's and a
// lift's lock a bool, a lift's stop index the saved one with the body at that stop only when it
// exists, a pick-up dropped or of a known kind with its amount in range, a socket holding nothing
// or a socket item, a prop's saving suppressed again only as it was before the replay.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../game/entities/entity_fixture.h"
#include "../game/entities/hotspot_fixture.h"
#include "fuzz_bytes.h"
#include "fuzz_target.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/gamedata/profile_support.h"

namespace {

using namespace enttest;

enum Class : uint8_t { kDoor, kLift, kPickup, kProp, kSocket, kContainer, kTerminal, kSocketItem, kClasses };

// The members each class reads, then the entity base's and one nobody reads.
const std::vector<const char16_t*>& keys(Class c) {
    static const std::vector<const char16_t*> table[kClasses] = {
        {u"locked"},
        {u"stop", u"locked", u"barrier", u"moving"},
        {u"kind", u"amount", u"state"},
        {u"clip", u"visible"},
        {u"socket_item"},
        {u"opened"},
        {u"spent"},
        {u"inserted"},
    };
    return table[c];
}
const char16_t* const kCommonKeys[] = {u"transform", u"owner", u"gone", u"other"};

// Texts a record may hold: names of entities of the world, item kinds, clips, and nothing.
const char16_t* const kTexts[] = {u"key_1",  u"key_2",        u"crate_1", u"subject", u"crystal", u"medkit",
                                  u"coins_small", u"no_such_item", u"idle", u"open", u"", u"locked"};

u64 recorded_remove(u32 e, u32, u32, u32, u32) {
    ref<Entity>(e).flags |= EF_REMOVED;
    return ret(e);
}
u64 played_clip(u32 e, u32, u32, u32, u32) { return ret(e); }

using Input = fuzzbytes::Reader;

// Writes of the input into the record: an operation byte (key in the high bits, value type in
// the low three) and four value bytes. A member is written once (a retyped member goes through a
// document routine of its own).
void write_record(const DocCursor& record, Class c, Input& in) {
    std::vector<const char16_t*> all = keys(c);
    for (const char16_t* k : kCommonKeys) all.push_back(k);
    std::vector<bool> written(all.size(), false);
    for (int n = 0; n < 12 && !in.done(); n++) {
        const uint8_t op = in.byte();
        const u32 v = in.word();
        const size_t which = (op >> 3) % all.size();
        if (written[which]) continue;
        written[which] = true;
        const char16_t* key = all[which];
        switch (op & 7) {
            case 0:
            case 1:
                ps::write_int(record, key, s32(v), sp());
                break;
            case 2:
                ps::write_bool(record, key, u8(v), sp());
                break;
            case 3: {
                float f;
                std::memcpy(&f, &v, 4);
                ps::write_float(record, key, f, sp());
                break;
            }
            case 4:
            case 5: {
                cu::LocalText t(kTexts[v % (sizeof kTexts / sizeof kTexts[0])], sp());
                ps::write_text(record, key, t.s, sp());
                break;
            }
            case 6: {
                // A text of raw units from the input.
                std::u16string units;
                for (u32 i = 0; i < (v & 7); i++) units.push_back(char16_t(in.byte() | (u32(in.byte()) << 8)));
                cu::LocalText t(units.c_str(), sp());
                ps::write_text(record, key, t.s, sp());
                break;
            }
            default:
                break;  // left unwritten
        }
    }
}

void place(u32 e, float x, float y, float z) {
    GuestTransform t = at(x, y, z);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
}

float height(u32 e) {
    GuestVector p{};
    body_origin(ref<Entity>(e).body.ptr.obj, gaddr(&p));
    return p.v[1];
}

// Other entities of the world the records may name: two socket items and a plain one.
void populate(TestWorld& w) {
    const struct {
        u32 type;
        const char16_t* name;
    } others[] = {{72, u"key_1"}, {73, u"key_2"}, {7, u"crate_1"}};
    for (const auto& o : others) {
        const u32 e = w.entity(o.type);
        f_0017f5f8(e, 0, 0, 0, sp());
        cu::wstr_literal(ref<Entity>(e).name, o.name, sp());
        w.test_slots(e);
        w.list(e);
    }
}

// A lift stop stand-in listed in the world.
void add_stop(TestWorld& w, u32 type, float y) {
    const u32 s = w.entity(type);
    f_0017f5f8(s, 0, 0, 0, sp());
    w.test_slots(s);
    place(s, 0, y, 0);
    w.list(s);
}

struct Run {
    TestWorld w;
    TestSaveSlot slot;
    u32 e = 0;
    u32 table[160] = {};
    std::unique_ptr<u32[]> own_table;
    Class c = kDoor;

    // A primary table of the entity's own, its position from its body and Remove recorded.
    void own_slots(u32 slots) {
        std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), 4 * slots);
        table[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", test_get_body);
        table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        table[EntitySlot::SetLinearVelocity] = ktest::stub_of("entity_test_velocity", test_set_velocity);
        table[EntitySlot::Remove] = ktest::stub_of("entity_fuzz_remove", recorded_remove);
        table[EntitySlot::PlayClip] = ktest::stub_of("entity_fuzz_clip", played_clip);
        ref<Entity>(e).vtable = gaddr(table);
    }

    void make(uint8_t head) {
        switch (c) {
            case kDoor:
                e = gaddr(std::calloc(1, LOCKABLE_DOOR_SIZE));
                f_00121598(e, w.addr(), 11, 0, sp());
                own_table = hottest::test_table(e);
                ref<LockableDoor>(e).locked = (head >> 4) & 1;
                break;
            case kLift:
                add_stop(w, 13, 0);
                add_stop(w, 13, 3);
                e = gaddr(std::calloc(1, 652));
                f_00128694(e, w.addr(), (head & 0x10) ? 14 : 12, 0, sp());
                own_slots(97);
                f_0017f5f8(e, 0, 0, 0, sp());
                for (u32 head_at : {w.addr() + 864, w.addr() + 876}) ref<u32>(head_at) = ref<u32>(head_at + 4) = head_at;
                place(e, 0, 0, 0);
                f_00129ad0(e, 0, 0, 0, sp());  // collects the stops
                ref<u8>(e + 632) = (head >> 5) & 1;  // a lift with a barrier of its own
                break;
            case kPickup:
                e = gaddr(std::calloc(1, PICKUP_ITEM_SIZE));
                f_0012d5f8(e, w.addr(), PICKUP_ITEM_TYPE, 0, sp());
                own_table = hottest::test_table(e);
                own_table[EntitySlot::Remove] = ktest::stub_of("entity_fuzz_remove", recorded_remove);
                f_0017f5f8(e, 0, 0, 0, sp());
                w.solid(e, 0.25f, 1.0f);
                break;
            case kProp:
                e = gaddr(std::calloc(1, sizeof(PersistentProp)));
                f_0011151c(e, w.addr(), 106, 0, sp());
                own_slots(EntitySlot::Count);
                break;
            case kSocket:
                e = gaddr(std::calloc(1, 380));
                f_00130da0(e, w.addr(), 74, 0, sp());
                break;
            case kContainer:
                e = gaddr(std::calloc(1, HOTSPOT_SIZE));
                f_0012c7fc(e, w.addr(), 10, 0, sp());
                own_slots(HOTSPOT_PRIMARY_SLOTS);
                f_0017f5f8(e, 0, 0, 0, sp());
                break;
            case kTerminal:
                e = gaddr(std::calloc(1, 648));
                f_00131708(e, w.addr(), 22, 0, sp());
                own_table = hottest::test_table(e);
                break;
            default:
                e = gaddr(std::calloc(1, 568));
                f_0013074c(e, w.addr(), 72, 0, sp());
                own_slots(EntitySlot::Count);
                f_0017f5f8(e, 0, 0, 0, sp());
                break;
        }
        cu::wstr_literal(ref<Entity>(e).name, u"subject", sp());
        if (head & 0x40) ref<Entity>(e).flags |= EF_PERSISTENT;
    }

    void destroy() {
        switch (c) {
            case kDoor:
                f_001212f0(e, 0, 0, 0, sp());
                break;
            case kLift:
                ref<cu::OwningBlock>(ref<HotspotEntity>(e).group.ptr.ctrl).object = 0;
                f_00128410(e, 0, 0, 0, sp());
                break;
            case kPickup:
                f_0012d47c(e, 0, 0, 0, sp());
                break;
            case kTerminal:
                f_001316c0(e, 0, 0, 0, sp());
                break;
            case kContainer:
                hottest::stand_in_group_table(e);
                vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
                break;
            default:
                vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
                break;
        }
        std::free(ptr<void>(e));
    }

    void go(Input& in) {
        w.game().saveSlot.ptr.obj = slot.addr();
        const uint8_t head = in.byte();
        c = Class(head % kClasses);
        populate(w);
        make(head);
        const bool recorded = !(head & 0x80);
        if (recorded) write_record(slot.record(u"subject", true), c, in);
        const DocCursor record = slot.record(u"subject");

        const s32 lift_before = c == kLift ? ref<s32>(e + 588) : 0;
        const u8 lock_before = c == kDoor ? ref<LockableDoor>(e).locked : 0;
        const u8 suppressed_before = c == kProp ? ref<PersistentProp>(e).saveSuppressed : 0;
        vcall(e, EntitySlot::Load, 0, 0, 0, sp());

        switch (c) {
            case kDoor: {
                const u8 locked = ref<LockableDoor>(e).locked;
                if (locked > 1) std::abort();
                if (!ps::valid(record) && locked != lock_before) std::abort();
                break;
            }
            case kLift: {
                const s32 current = ref<s32>(e + 588);
                if (ref<u8>(e + 528) > 1) std::abort();
                const bool has_stop =
                    ps::valid(record) &&
                    (lo32(f_0033be6c(gaddr(&record), cu::LocalText(u"stop", sp()).addr(), 0, 0, sp())) & 0xFF);
                if (!has_stop && current != lift_before) std::abort();
                // The body stands at a stop that exists, or where it stood.
                const float y = height(e);
                if (!(std::fabs(y) < 1e-3f || std::fabs(y - 3.0f) < 1e-3f)) std::abort();
                break;
            }
            case kPickup: {
                const PickupItem& p = ref<PickupItem>(e);
                if (!(ref<Entity>(e).flags & EF_REMOVED)) {
                    if (p.value.type < 0) std::abort();
                    if (p.value.count < 0 || p.value.count > 9999) std::abort();
                } else if (p.value.type >= 0 && !ps::valid(record)) {
                    std::abort();
                }
                break;
            }
            case kProp:
                // Saving is suppressed only while the record replays; a load without a record
                // leaves it as the construction left it.
                if (ref<PersistentProp>(e).saveSuppressed != (ps::valid(record) ? 0 : suppressed_before))
                    std::abort();
                break;
            case kSocket: {
                const u32 held = ref<u32>(e + 372);
                if (held && ref<Entity>(held).typeId != 72 && ref<Entity>(held).typeId != 73) std::abort();
                break;
            }
            default:
                break;
        }
        destroy();
        w.game().saveSlot.ptr.obj = 0;
    }
};

std::vector<uint8_t> seed(uint8_t head, std::vector<std::pair<uint8_t, u32>> writes) {
    std::vector<uint8_t> s{head};
    for (const auto& [op, v] : writes) {
        s.push_back(op);
        for (int i = 0; i < 4; i++) s.push_back(uint8_t(v >> (8 * i)));
    }
    return s;
}

// An operation byte: the member's place in the class's list (then the common ones) and the type.
constexpr uint8_t op(uint8_t key, uint8_t type) { return uint8_t(key << 3 | type); }
constexpr uint8_t kInt = 0, kBool = 2, kFloat = 3, kText = 4;

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {
        seed(kDoor, {{op(0, kBool), 1}}),
        seed(kDoor | 0x10, {{op(0, kBool), 0}, {op(1, kInt), 3}}),
        seed(kLift, {{op(0, kInt), 1}, {op(1, kBool), 1}}),
        seed(kLift | 0x30, {{op(0, kInt), 7}, {op(2, kBool), 1}, {op(3, kBool), 1}}),
        seed(kPickup, {{op(0, kText), 4}, {op(1, kInt), 5}, {op(2, kInt), 1}}),
        seed(kPickup, {{op(0, kText), 6}, {op(1, kInt), 2000000}, {op(2, kInt), 0}}),
        seed(kProp, {{op(0, kText), 8}, {op(1, kBool), 0}}),
        seed(kSocket, {{op(0, kText), 0}}),
        seed(kSocket, {{op(0, kText), 2}}),
        seed(kContainer, {{op(0, kBool), 1}}),
        seed(kTerminal, {{op(0, kBool), 1}}),
        seed(kSocketItem | 0x40, {{op(0, kBool), 1}, {op(1, kFloat), 0x3f800000}}),
        seed(kPickup | 0x80, {}),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    ktest::ensure_loaded();
    Input in(data, size);
    Run run;
    run.go(in);
}
