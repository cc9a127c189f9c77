// The counted members of the entities: every shared member an entity's destructor gives back is
// released once with the entity (the trigger's spawned entity, the panels of both panel triggers).
#include <cstdlib>

#include "../core/counted_handles.h"
#include "game/camera/utility_support.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

TEST(EntityMembers, EveryCountedMemberIsReleasedOnceWithItsEntity) {
    AppFirst app;
    static TestWorld& w = *new TestWorld;
    // An entity of a class constructed in heap memory, the handle assigned to one of its members;
    // released by the class's destructor.
    struct Class {
        fn_t construct, destroy;
        u32 size, type, member;
    };
    auto made = [](const Class& c) {
        return [c](u32 o, u32 h) {
            const u32 e = gaddr(std::calloc(1, c.size + 64));
            c.construct(e, w.addr(), c.type, 0, sp());
            ref<u32>(o) = e;
            cu::shared_assign(ref<SharedPtr>(e + c.member), ref<SharedPtr>(h), sp());
            return e + c.member;
        };
    };
    auto gone = [](const Class& c) {
        return [c](u32 o, u32) {
            c.destroy(ref<u32>(o), 0, 0, 0, sp());
            std::free(ptr<void>(ref<u32>(o)));
        };
    };
    const Class mount{f_001bfe74, f_001bfe0c, sizeof(ModelMountTrigger), 94,
                      offsetof(ModelMountTrigger, spawned)};
    const Class controller_panel{f_001bf5bc, f_001bf574, sizeof(ControllerPanelTrigger), 92,
                                 offsetof(ControllerPanelTrigger, panel)};
    const Class panel{f_001c1eec, f_001c1dcc, sizeof(PanelTrigger), 100, offsetof(PanelTrigger, panel)};
    ktest::expect_counted_rows({
        {"the model mount trigger's spawned entity", made(mount), gone(mount)},
        {"the controller panel trigger's panel", made(controller_panel), gone(controller_panel)},
        {"the panel trigger's panel", made(panel), gone(panel)},
    });
}

}  // namespace
