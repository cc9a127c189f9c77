// The player tests' fixture: a player built on the entity tests' world up to its path follower
// (the navigation code that makes the follower is not part of this build), destroyed through its
// own destructor, with fake objects to stand for creatures and shared members.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "../entities/entity_fixture.h"
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"

namespace pltest {

using enttest::sp;

class TestPlayer {
public:
    explicit TestPlayer(enttest::TestWorld& w) {
        block_ = std::calloc(1, PLAYER_SIZE);
        pl::construct_members(addr(), w.addr(), sp());
    }
    ~TestPlayer() {
        if (!destroyed_) f_0018aa34(addr(), 0, 0, 0, sp());
        std::free(block_);
    }
    TestPlayer(const TestPlayer&) = delete;
    TestPlayer& operator=(const TestPlayer&) = delete;
    u32 addr() const { return gaddr(block_); }
    Player& p() const { return ref<Player>(addr()); }
    // The world's test operations (body, position, velocity, radius) in a table of the player's
    // own length: the player's four operations after the entity's stay in place.
    void test_slots(enttest::TestWorld& w) {
        w.test_slots(addr());
        table_.assign(ptr<u32>(p().entity.vtable), ptr<u32>(p().entity.vtable) + EntitySlot::Count);
        table_.insert(table_.end(), vt_Player + EntitySlot::Count, vt_Player + PlayerSlot::Count);
        p().entity.vtable = gaddr(table_.data());
    }
    // The destructor ran (through one of its entries) in the test itself.
    void destroyed() { destroyed_ = true; }

    // A shared member that holds a fake object; its last release calls the fake's slot 1.
    void hold(SharedSlot& member, ktest::FakeObject& object) {
        shared_release(member.ptr, sp());
        member.ptr = cu::shared_plain(object.addr(), sp());
    }

private:
    void* block_ = nullptr;
    std::vector<u32> table_;
    bool destroyed_ = false;
};

}  // namespace pltest
