// Fuzz target of the entities' records in a save document: the input is the file image of a save
// slot, bound to the profile store's slot the fixture world saves into. Four entities restore
// themselves from it (a placed crate with a body, a named lamp in the world's list, an entity whose
// name the world's counter makes, a placed door without body), then save again: a restored owner
// is the listed entity the record names, no pose that is not finite reaches the physics world
// (which then steps), what they save reads back, and the slot written back loads again.
#include <cmath>
#include <cstdlib>

#include "../game/entities/entity_fixture.h"
#include "fuzz_target.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/profile_support.h"
#include "../game/gamedata/save_slot_access.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Which check failed, for a debugger on a replayed input (output is silenced while inputs run).
volatile int g_failed_check = 0;
[[noreturn]] void finding(int check) {
    g_failed_check = check;
    std::abort();
}

using enttest::sp;

struct Fixture {
    enttest::TestWorld world;
    enttest::Placement crate_place, door_place;
    u32 crate = 0, lamp = 0, unnamed = 0, door = 0;
};

u32 slot() { return saveaccess::slot(); }

const GuestTransform& start_pose() {
    static const GuestTransform pose = enttest::rotated(0, 1, 0, 0.75f, 1, 2, 3);
    return pose;
}

Fixture& fixture() {
    static Fixture* f = nullptr;
    if (f) return *f;
    saveaccess::environment();
    f = new Fixture;
    f->world.game().saveSlot.ptr.obj = slot();
    f->world.floor();
    const u32 kept = EF_SAVE_PENDING | EF_PERSISTENT;
    f->crate = f->world.built(kept);
    f->world.solid(f->crate, 0.5f, 2.0f);
    f->crate_place.name(u"crate_7");
    ref<Entity>(f->crate).placement.ptr.obj = f->crate_place.addr();
    f->lamp = f->world.built(kept);
    cu::wstr_literal(ref<Entity>(f->lamp).name, u"lamp_2", sp());
    f->world.list(f->lamp);
    f->unnamed = f->world.built(kept);
    f->door = f->world.entity(7, EF_PERSISTENT | EF_NO_BODY | EF_NO_MODEL);
    f->door_place.name(u"door_1");
    ref<Entity>(f->door).placement.ptr.obj = f->door_place.addr();
    return *f;
}

bool finite(const GuestTransform& t) {
    for (const float v : {t.rows[0][0], t.rows[0][1], t.rows[0][2], t.rows[1][0], t.rows[1][1], t.rows[1][2],
                          t.rows[2][0], t.rows[2][1], t.rows[2][2], t.origin[0], t.origin[1], t.origin[2]})
        if (!std::isfinite(v)) return false;
    return true;
}

DocCursor record_of(u32 e) {
    DocCursor c{};
    f_0017fbdc(gaddr(&c), e, 0, 0, sp());
    return c;
}

u32 body_of_entity(u32 e) { return ref<Entity>(e).body.ptr.obj; }

void set_owner(u32 e, u32 owner) { f_0017c39c(e, owner, 0, 0, sp()); }

// What one entity of the fixture does with its record: restore, then save again. (A damaged record
// may hide what is saved into it from later reads: the saves are read back from a sound slot.)
void restore_and_save(Fixture& f, u32 e) {
    const u32 body = body_of_entity(e);
    if (body) body_set_transform(body, gaddr(&start_pose()));
    set_owner(e, 0);
    vcall(e, EntitySlot::Load, 0, 0, 0, sp());
    f_00180448(e, 0, 0, 0, sp());

    // A restored owner is the listed entity of the saved key; any other key leaves none.
    const DocCursor record = record_of(e);
    WString saved_owner{};
    if (ps::valid(record) && ps::has_member(record, u"owner", sp()))
        ps::read_text(saved_owner, record, u"owner", sp());
    const bool names_lamp = ps::is_text(saved_owner, u"lamp_2");
    cu::wstr_free(saved_owner, sp());
    if (ref<Entity>(e).owner.ptr.obj != (names_lamp ? f.lamp : 0u)) finding(1);

    if (body) {
        GuestTransform pose{};
        body_transform(body, gaddr(&pose));
        if (!finite(pose)) finding(2);  // the physics world never gets a pose it cannot use
    }
    // Saved again into whatever the record holds; then into a sound slot, where the transform and
    // the owner link read back as saved.
    f_0017fc70(e, 0, 0, 0, sp());
    set_owner(e, f.lamp);
    f_0017fe2c(e, 0, 0, 0, sp());
    enttest::TestSaveSlot sound;
    SharedSlot& in_use = f.world.game().saveSlot;
    const u32 damaged = in_use.ptr.obj;
    in_use.ptr.obj = sound.addr();
    f_0017fc70(e, 0, 0, 0, sp());
    f_0017fe2c(e, 0, 0, 0, sp());
    const DocCursor kept = record_of(e);
    if (!ps::valid(kept)) finding(4);
    if (body) {
        GuestTransform pose{}, back{};
        body_transform(body, gaddr(&pose));
        cu::LocalText key(u"transform", sp());
        f_001afdf4(gaddr(&back), gaddr(&kept), key.addr(), 0, sp());
        if (enttest::difference(enttest::bt(back), enttest::bt(pose)) > 1e-6f) finding(5);
    }
    WString owner{};
    ps::read_text(owner, kept, u"owner", sp());
    const bool owner_kept = ps::is_text(owner, u"lamp_2");
    cu::wstr_free(owner, sp());
    if (!owner_kept) finding(6);
    in_use.ptr.obj = damaged;
    set_owner(e, 0);
}

}  // namespace

std::vector<std::vector<uint8_t>> make_seeds();

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    if (!saveaccess::available(make_seeds)) return {{0}};
    return make_seeds();
}

// The slot as the fixture's entities leave it: a crate with its transform and owner, a gone door,
// a generated name's record; and the empty slot.
std::vector<std::vector<uint8_t>> make_seeds() {
    Fixture& f = fixture();
    const u32 s = slot();
    std::vector<Bytes> seeds = {saveaccess::file_of_slot(s)};
    GuestTransform moved = enttest::rotated(1, 0, 0, 0.25f, -4, 0.5f, 9);
    body_set_transform(body_of_entity(f.crate), gaddr(&moved));
    set_owner(f.crate, f.lamp);
    f_0017fc70(f.crate, 0, 0, 0, sp());
    f_0017fe2c(f.crate, 0, 0, 0, sp());
    set_owner(f.crate, 0);
    f_0017fb08(f.door, 0, 0, 0, sp());
    f_0017fc70(f.unnamed, 0, 0, 0, sp());
    seeds.push_back(saveaccess::file_of_slot(s));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!saveaccess::available(make_seeds)) return;
    Fixture& f = fixture();
    const u32 s = slot();
    if (!saveaccess::bind(s, data, size)) return;
    for (const u32 e : {f.crate, f.lamp, f.unnamed, f.door}) restore_and_save(f, e);
    f_0017fb08(f.door, 0, 0, 0, sp());
    f.world.step(2);
    // The slot written back loads again.
    if (!saveaccess::loads(saveaccess::file_of_slot(s))) finding(3);
}
