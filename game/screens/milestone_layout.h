// The milestone list and its items as the list's code lays them out.
#pragma once

#include <cstddef>

#include "game/ui_widgets/widget_layout.h"

namespace screens {

struct MilestoneList {
    WidgetBase base;
    u32 owner;
    u32 ownerAgain;
    ObjectVector items;  // 12-byte SharedPtr entries of MilestoneItem
};
static_assert(sizeof(MilestoneList) == 112 && offsetof(MilestoneList, items) == 96);

struct MilestoneItem {
    ButtonWidget base;
    s32 number;
    u32 owner;
    SharedSlot frame, numbered, unavailable, secondFrame, spare244;
    u32 word256;
    u8 unwritten[48];
    SharedSlot spare308;
    WString second;
    u8 available;
    u8 pad[3];
    s32 required;
    WString first;
};
static_assert(sizeof(MilestoneItem) == 368 && offsetof(MilestoneItem, frame) == 196 &&
              offsetof(MilestoneItem, second) == 320 && offsetof(MilestoneItem, available) == 340 &&
              offsetof(MilestoneItem, first) == 348);

}  // namespace screens
