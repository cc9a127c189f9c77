// Fuzz target of the boss creature's restore from its save record: the input is a sequence of
// writes into the boss's persistent record (phase and awake members of any value type, numbers
// of any value, a phase before the restore), then the boss restores itself. It must keep its
// phase within 0 to 4 and its awake flag a bool; a restore that applies a new phase runs on
// through the phase's root state and begins that phase.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../game/camera/camera_test_util.h"
#include "fuzz_target.h"
#include "game/creatures/creature_layout.h"
#include "game/docs/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/world/game_world_layout.h"

extern uint32_t vt_BossCreature[];

namespace {

using camtest::sp;

constexpr u32 kPhase = 584, kAwake = 564, kBossBytes = 896;

u64 nothing(u32, u32, u32, u32, u32) { return ret(0); }
u64 position(u32 self, u32, u32, u32, u32) { return ret(self + offsetof(Entity, targetPosition)); }

struct Run {
    const uint8_t* data;
    size_t size;
};

void restore(void* context) {
    const Run& in = *static_cast<Run*>(context);
    camtest::ensure_environment();
    static u32 table[CreatureSlot::Count];
    if (!table[0]) {
        const u32 none = make_stub("boss_fuzz_nothing", nothing);
        for (u32 i = 0; i < CreatureSlot::Count; i++)
            table[i] = vt_BossCreature[i] ? vt_BossCreature[i] : none;
        table[EntitySlot::GetPosition] = make_stub("boss_fuzz_position", position);
    }

    // A world whose save slot holds an empty document with an entity-records node.
    GameWorld* world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
    DataDocument* doc = static_cast<DataDocument*>(std::calloc(1, sizeof(DataDocument)));
    SaveSlot* slot = static_cast<SaveSlot*>(std::calloc(1, sizeof(SaveSlot)));
    f_00339194(gaddr(doc), 0, 0, 0, sp());
    DocVector& k = doc->keys;
    const u32 used = k.end - k.begin, bytes = used + 256 * sizeof(WString);
    const u32 fresh = lo32(f_0027e8e8(bytes, 0, 0, 0, sp()));
    if (used) std::memcpy(ptr<void>(fresh), ptr<void>(k.begin), used);
    f_0027e660(k.begin, 0, 0, 0, sp());
    k.begin = fresh, k.end = fresh + used, k.cap = fresh + bytes;
    slot->document.ptr.obj = gaddr(doc);
    slot->slotValuesNode = ps::root_of(gaddr(doc), sp());
    slot->entityRecordsNode = ps::new_node(gaddr(doc), sp());
    ps::write_node_ref(slot->slotValuesNode, u"entities", slot->entityRecordsNode, sp());
    world->saveSlot.ptr.obj = gaddr(slot);

    const u32 b = cu::global_new(kBossBytes, sp());
    f_00162344(b, gaddr(world), 24, 0, sp());
    ref<Entity>(b).vtable = gaddr(table);
    DocCursor record{0, -1, -1, 0};
    f_0017fbdc(gaddr(&record), b, 1, 0, sp());

    // Each step: an operation byte and four value bytes.
    // Each member is written once (retyping a member goes through a document routine this build
    // does not have yet).
    static const char16_t* const kKeys[] = {u"boss_phase", u"boss_awake", u"other"};
    bool written[3] = {};
    for (size_t at = 0; at + 5 <= in.size && at < 5 * 16; at += 5) {
        const uint8_t op = in.data[at];
        u32 v;
        std::memcpy(&v, in.data + at + 1, 4);
        const u32 which = (op >> 4) % 3;
        const char16_t* key = kKeys[which];
        if ((op & 7) < 4) {
            if (written[which]) continue;
            written[which] = true;
        }
        switch (op & 7) {
            case 0:
                ps::write_int(record, key, s32(v), sp());
                break;
            case 1:
                ps::write_bool(record, key, u8(v), sp());
                break;
            case 2: {
                float f;
                std::memcpy(&f, &v, 4);
                ps::write_float(record, key, f, sp());
                break;
            }
            case 3: {
                cu::LocalText t(u"text", sp());
                ps::write_text(record, ps::Key(key, sp()).addr(), t.s, sp());
                break;
            }
            case 4:
                ref<s32>(b + kPhase) = s32(v % 5);
                break;
            default:
                break;
        }
    }
    const s32 before = ref<s32>(b + kPhase);
    // A restore that takes a new phase runs on into the phase's root state, which begins that
    // phase (phase 0 begins with phase one) on the boss's own machine; the boss and its machine
    // go with this input. It must end with the phase within 1 to 4; any other restore keeps the
    // phase the boss had.
    const bool has_phase = ps::has_member(record, u"boss_phase", sp());
    const s32 saved = ps::read_int(record, u"boss_phase", 0, sp());
    const bool takes = has_phase && saved >= 0 && saved <= 4 && saved != before;
    vcall(b, EntitySlot::Load, 0, 0, 0, sp());
    const s32 after = ref<s32>(b + kPhase);
    if (takes ? !(after >= 1 && after <= 4 && after == (saved == 0 ? 1 : saved)) : after != before)
        std::abort();
    if (ref<u8>(b + kAwake) > 1) std::abort();
    vcall(b, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
    f_0033757c(gaddr(doc), 0, 0, 0, sp());
    std::free(slot);
    std::free(doc);
    std::free(world);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    auto step = [](std::vector<uint8_t>& s, uint8_t op, u32 v) {
        s.push_back(op);
        for (int i = 0; i < 4; i++) s.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<std::vector<uint8_t>> seeds(5);
    step(seeds[0], 0x00, 2);  // the phase the boss already has
    step(seeds[0], 0x04, 2);
    step(seeds[1], 0x00, 9);           // a phase out of range
    step(seeds[2], 0x11, 1);           // awake only
    step(seeds[3], 0x02, 0x40400000);  // a phase stored as a float
    step(seeds[4], 0x03, 0);           // a phase stored as a text
    step(seeds[4], 0x13, 0);
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    Run in{data, size};
    restore(&in);
}
