// Timed events and the checkpoint chain: events entities schedule by name, their countdown and
// broadcast, and the current checkpoint, which an expired event naming a link ahead advances.
#include <cstring>

#include "game/entities/entity_layout.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;

constexpr u32 TIMED_EVENTS_MIN_ROOM = 4;

// A checkpoint's description record: the link (the own name of the checkpoint that follows),
// its own name and whether the chain continues past it.
constexpr u32 CHECKPOINT_DESCRIPTION = 8;
constexpr u32 DESCRIPTION_LINK = 0, DESCRIPTION_NAME = 40, DESCRIPTION_CONTINUES = 80;

u32 description(u32 checkpoint) { return ref<u32>(checkpoint + CHECKPOINT_DESCRIPTION); }
u32 link_of(u32 checkpoint) { return description(checkpoint) + DESCRIPTION_LINK; }
bool continues(u32 checkpoint) { return ref<s8>(description(checkpoint) + DESCRIPTION_CONTINUES) != 0; }

u32 find_checkpoint(u32 w, u32 name, u32 sp) { return lo32(f_0021de88(w, name, 0, 0, sp)); }
u32 controller(u32 sp) { return lo32(f_0017c790(0, 0, 0, 0, sp)); }

u32 event_count(const ObjectVector& v) { return (v.end - v.begin) / TIMED_EVENT_SIZE; }
TimedEvent& event_at(const ObjectVector& v, u32 i) { return ref<TimedEvent>(v.begin + i * TIMED_EVENT_SIZE); }

// Room for one more event: the storage doubles (global new), the events move over unchanged.
bool grow_events(ObjectVector& v, u32 sp) {
    if (v.end + TIMED_EVENT_SIZE <= v.cap_end) return true;
    const u32 n = event_count(v);
    const u32 room = n * 2 > TIMED_EVENTS_MIN_ROOM ? n * 2 : TIMED_EVENTS_MIN_ROOM;
    const u32 storage = cu::global_new(room * TIMED_EVENT_SIZE, sp);
    if (!storage) return false;
    if (n) std::memcpy(ptr<void>(storage), ptr<void>(v.begin), n * TIMED_EVENT_SIZE);
    if (v.begin) cu::global_delete(v.begin, sp);
    v.begin = storage;
    v.end = storage + n * TIMED_EVENT_SIZE;
    v.cap_end = storage + room * TIMED_EVENT_SIZE;
    return true;
}

// Takes event i out of the list: its name is freed, its sender released, the later ones move down.
void remove_event(ObjectVector& v, u32 i, u32 sp) {
    TimedEvent& e = event_at(v, i);
    cu::wstr_free(e.name, sp);
    shared_release(e.entity.ptr, sp);
    const u32 at_addr = v.begin + i * TIMED_EVENT_SIZE;
    std::memmove(ptr<void>(at_addr), ptr<void>(at_addr + TIMED_EVENT_SIZE),
                 v.end - at_addr - TIMED_EVENT_SIZE);
    v.end -= TIMED_EVENT_SIZE;
}

// The checkpoint at which a walk from the current one toward `name` stops, following links
// while the chain continues; 0 when there is no current checkpoint or a link names no
// checkpoint. A chain that leads back on itself stops after as many steps as there are
// checkpoints.
u32 walk_end(u32 w, u32 name, u32 sp) {
    const GameWorld& g = at(w);
    u32 c = g.currentCheckpoint;
    for (u32 steps = cu::slot_vector_size(g.checkpoints); c && steps; steps--) {
        if (cu::wstr_equal(link_of(c), name, sp) || !continues(c)) return c;
        c = find_checkpoint(w, link_of(c), sp);
    }
    return c;
}

void make_current(GameWorld& g, u32 checkpoint, u32 sp) {
    g.currentCheckpoint = checkpoint;
    if (!checkpoint) return;
    f_0010ece0(checkpoint, 0, 0, 0, sp);
    f_0006d530(controller(sp), checkpoint, 0, 0, sp);
}

}  // namespace

// Schedule (world, sender handle, name, countdown ms): appended in scheduling order.
GUEST_FN(f_00228e44) {
    ObjectVector& v = at(r0).timedEvents;
    if (!grow_events(v, sp)) return ret(r0);
    TimedEvent& e = ref<TimedEvent>(v.end);
    std::memset(&e, 0, sizeof e);
    shared_copy(e.entity.ptr, ref<SharedPtr>(r1));
    cu::wstr_copy(e.name, r2, sp);
    e.countdown = s32(r3);
    v.end += TIMED_EVENT_SIZE;
    return ret(r0);
}

// Tick (world, elapsed ms): count every event down; an expired event naming a link ahead of the
// current checkpoint advances the chain and nothing is broadcast this time; otherwise every
// expired event is broadcast and removed, in scheduling order.
GUEST_FN(f_00229f5c) {
    const u32 w = r0;
    GameWorld& g = at(w);
    const s32 elapsed = s32(r1);
    s32 link = -1;
    const u32 n = event_count(g.timedEvents);
    for (u32 i = 0; i < n; i++) {
        TimedEvent& e = event_at(g.timedEvents, i);
        e.countdown -= elapsed;
        if (g.currentCheckpoint && e.countdown <= 0 && lo32(f_0021dfdc(w, gaddr(&e.name), 0, 0, sp)))
            link = s32(i);
    }
    if (link >= 0) {
        WString name{};
        cu::wstr_copy(name, gaddr(&event_at(g.timedEvents, u32(link)).name), sp);
        f_00224800(w, gaddr(&name), 0, 0, sp);
        cu::wstr_free(name, sp);
        return ret(r0);
    }
    // Only the events of this tick's list are visited: one an entity schedules while hearing an
    // event waits for the next tick (else a relay answering at once would never let the tick end).
    // The name is heard from a copy, since scheduling may move the list's storage.
    for (u32 i = 0, count = n; i < count && i < event_count(g.timedEvents);) {
        if (event_at(g.timedEvents, i).countdown > 0) {
            i++;
            continue;
        }
        WString name{};
        cu::wstr_copy(name, gaddr(&event_at(g.timedEvents, i).name), sp);
        f_0021e17c(w, event_at(g.timedEvents, i).entity.ptr.obj, gaddr(&name), 0, sp);
        cu::wstr_free(name, sp);
        if (i < event_count(g.timedEvents)) remove_event(g.timedEvents, i, sp);
        count--;
    }
    return ret(r0);
}

// Broadcast (world, sender, name): every entity not removed hears it, the sender too.
GUEST_FN(f_0021e17c) {
    const GameWorld& g = at(r0);
    const u32 n = cu::slot_vector_size(g.allEntities);
    for (u32 i = 0; i < n; i++) {
        const u32 e = cu::slot_at(g.allEntities, i).ptr.obj;
        if (e && !(world::entity(e).flags & EF_REMOVED)) vcall(e, EntitySlot::NamedEvent, r1, r2, 0, sp);
    }
    return ret(r0);
}

// Find checkpoint (world, name) -> the first checkpoint of that own name, or 0.
GUEST_FN(f_0021de88) {
    const GameWorld& g = at(r0);
    for (u32 i = 0; i < cu::slot_vector_size(g.checkpoints); i++) {
        const u32 c = cu::slot_at(g.checkpoints, i).ptr.obj;
        if (c && cu::wstr_equal(description(c) + DESCRIPTION_NAME, r1, sp)) return ret(c);
    }
    return ret(0);
}

// Make current by name (world, name): entered and handed to the in-game controller when found.
GUEST_FN(f_0021df2c) {
    make_current(at(r0), find_checkpoint(r0, r1, sp), sp);
    return ret(r0);
}

// Is a link ahead (world, name): the name is the link of the current checkpoint or of one the
// chain reaches from it.
GUEST_FN(f_0021dfdc) {
    const u32 c = walk_end(r0, r1, sp);
    return ret(c && cu::wstr_equal(link_of(c), r1, sp) ? 1 : 0);
}

// Advance (world, name): along the chain to the checkpoint whose link is the name, then one
// further; the game screen then saves the world. A walk that runs into a link naming no
// checkpoint (or a world without a current one) changes nothing.
GUEST_FN(f_00224800) {
    const u32 w = r0, name = r1;
    GameWorld& g = at(w);
    const u32 end = walk_end(w, name, sp);
    if (!end) return ret(r0);
    u32 c = g.currentCheckpoint;
    while (c != end) {
        f_0010ecd8(c, 0, 0, 0, sp);
        c = find_checkpoint(w, link_of(c), sp);
        f_0010ece0(c, 0, 0, 0, sp);
    }
    g.currentCheckpoint = c;
    f_0010ecd8(c, 0, 0, 0, sp);
    make_current(g, find_checkpoint(w, link_of(c), sp), sp);
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 play = ref<SharedPtr>(lo32(f_002054ac(app, 0, 0, 0, sp))).obj;
    if (play) f_000b36d0(play, 0, 0, 0, sp);
    return ret(r0);
}
