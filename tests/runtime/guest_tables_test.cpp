// Every slot of every class table the program declares names a translated function, so that
// whatever a caller asks through a table reaches code. The few slots left empty are listed here
// with the reason no caller reaches them; a new empty slot, and a listed one that has since been
// filled, both fail the check.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "guest_data.h"

namespace {

struct LeftEmpty {
    const char* table;
    std::vector<uint32_t> slots;
};

std::vector<uint32_t> range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t i = first; i <= last; i++) v.push_back(i);
    return v;
}

const std::vector<LeftEmpty>& left_empty() {
    static const std::vector<LeftEmpty> list = {
        // Base classes whose table an object carries only while a derived class builds or tears
        // it down; every class made answers these slots itself.
        {"vt_AppState", {2, 5, 6}},
        {"vt_OrthoCameraState", {2, 5, 6}},
        {"vt_PhysicsWorldState", {1}},
        {"vt_Object3D", {6, 14, 15}},
        {"vt_AppearanceBase", {6}},
        {"vt_OrientationWatcher", {12, 13}},
        {"vt_FrameClock", {2, 3, 4}},
        {"vt_thread_owner", {0}},
        {"vt_worker_call_channel", {0}},
        {"vt_worker_call_channel2", {0, 2}},
        {"vt_PlayerInterfaceBase", {0, 1}},
        {"vt_ZoneBehaviourState", range(1, 25)},
        {"vt_ZoneBehaviourStateClipEvents", {0, 1, 2}},
        {"vt_ZoneBehaviourStateRangeEvents", {0, 1, 2}},
        // Result callbacks of the physics queries: the forwarders call only the report, and run
        // the closest-convex report themselves; the records live on their callers' stacks.
        {"vt_BossSweepCallback", {0, 2}},
        {"vt_IgnoreEntityRayCallback", {2}},
        {"vt_ClosestRayResultCallback", {2}},
        {"vt_ClosestConvexResultCallback", {2, 3}},
        {"vt_WeaponRayCallback", {2}},
        // Host operations, put into their slots before any object carries the table.
        {"vt_ShapeHandle", {2, 3}},
        {"vt_FontHandle", {10, 12}},
        {"vt_StaticServiceObject", {6, 7}},
        // Slot 8 of these 2D layers is asked only by an operation that nothing calls.
        {"vt_DebugOverlayState", {8}},
        {"vt_SplashState", {8}},
        {"vt_InterludeState", {8}},
        // The animation player tells a clip-end listener only of the clip's end; only circle
        // touch areas are sized.
        {"vt_MovingPlatformListener", {0, 1}},
        {"vt_BoxTouchArea", {6, 7}},
        // A control block whose flag keeps the release from calling its operations.
        {"vt_StaticServiceControlBlock", {0, 1, 2}},
    };
    return list;
}

// Tables whose first word is a plain value: the offset back to the whole object, which the
// table pointer skips.
const std::set<std::string> kOffsetFirst = {"vt_SharedVectorStreamWriterTable"};

bool is_class_table(const GuestTable& t) { return std::string(t.name).rfind("vt_", 0) == 0; }

TEST(GuestTables, EveryClassTableSlotNamesATranslatedFunction) {
    std::map<std::string, std::set<uint32_t>> allowed;
    for (const LeftEmpty& e : left_empty()) allowed[e.table].insert(e.slots.begin(), e.slots.end());
    std::map<std::string, std::set<uint32_t>> empty;
    std::string plain;
    uint32_t tables = 0;
    for (const GuestTable* t = guest_tables(); t; t = t->next) {
        if (!is_class_table(*t)) continue;
        tables++;
        for (uint32_t i = 0; i < t->count; i++) {
            const GuestWord& w = t->words[i];
            if (w.fn) continue;
            if (w.value == 0)
                empty[t->name].insert(i);
            else if (!(i == 0 && kOffsetFirst.count(t->name)))
                plain += std::string(t->name) + " slot " + std::to_string(i) + "\n";
        }
    }
    EXPECT_GT(tables, 1000u) << "the game's tables are registered";
    EXPECT_EQ(plain, "") << "plain words where a function belongs";

    std::string unlisted, filled;
    for (const auto& [name, slots] : empty)
        for (uint32_t slot : slots)
            if (!allowed[name].count(slot)) unlisted += name + " slot " + std::to_string(slot) + "\n";
    for (const auto& [name, slots] : allowed)
        for (uint32_t slot : slots)
            if (!empty[name].count(slot)) filled += name + " slot " + std::to_string(slot) + "\n";
    EXPECT_EQ(unlisted, "") << "empty slots that a caller may reach";
    EXPECT_EQ(filled, "") << "slots listed as empty that hold a function now (or tables that are gone)";
}

}  // namespace
