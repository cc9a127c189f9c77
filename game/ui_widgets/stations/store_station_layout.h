// The store station (entity type 68, 836 bytes): an interactive entity at which the player buys,
// sells and requests items. It keeps one screen page, its screen controller, raw pointers to four
// widgets of the screen, and the two list sources of its tabs.
#pragma once

#include <cstddef>

#include "game/entities/hotspot/hotspot_layout.h"
#include "game/system/text/wstring.h"
#include "game/ui_controllers/screen_layout.h"

constexpr u32 STORE_STATION_TYPE = 68;
constexpr u32 STORE_STATION_SIZE = 836;

struct StoreStation {
    HotspotEntity base;           // +0: the interactive entity base
    s32 state;                    // +484 0..10, 0 idle and usable
    s32 timer;                    // +488 milliseconds in the state
    s32 selectedRow;              // +492
    u8 inventoryChanged;          // +496
    u8 pad497[3];                 // +497
    Screen page;                  // +500
    u32 panel;                    // +628 the item selection panel (raw)
    u32 labelsA;                  // +632 first label pair (raw)
    u32 labelsB;                  // +636 second label pair (raw)
    u32 title;                    // +640 the title widget (raw)
    ScreenController controller;  // +644
    SharedSlot screenObject;      // +808
    u8 screenFlag;                // +820
    u8 pad821[3];                 // +821
    s32 tab;                      // +824 0, 1, 2 or -1
    u32 requests;                 // +828 StoreRequestSource, owned
    u32 offers;                   // +832 StoreOfferSource, owned
};
static_assert(offsetof(StoreStation, state) == 484 && offsetof(StoreStation, selectedRow) == 492 &&
              offsetof(StoreStation, page) == 500 && offsetof(StoreStation, panel) == 628 &&
              offsetof(StoreStation, title) == 640 && offsetof(StoreStation, controller) == 644 &&
              offsetof(StoreStation, screenObject) == 808 && offsetof(StoreStation, screenFlag) == 820 &&
              offsetof(StoreStation, tab) == 824 && offsetof(StoreStation, requests) == 828 &&
              offsetof(StoreStation, offers) == 832);
static_assert(sizeof(StoreStation) == STORE_STATION_SIZE);

// A list source of the store (20-byte block, 16 bytes used): its vtable and one entry vector.
struct StoreSource {
    u32 vtable;
    u32 begin, end, cap;
    u32 unused;
};
static_assert(sizeof(StoreSource) == 20);

// An entry of the offer source: the store item id and whether the player can take it now.
struct StoreOffer {
    s32 item;
    s8 available;
    u8 pad[3];
};
static_assert(sizeof(StoreOffer) == 8);

// An entry of the request source, copied whole from the shared request record.
constexpr u32 STORE_REQUEST_ENTRY = 128;
constexpr u32 STORE_REQUEST_ITEM = 20;

// Store items the offer list considers (the store offers ids 7 and above of them).
constexpr s32 STORE_ITEM_IDS = 19;

// Type ids of the store's classes: the station, and the store screen's widgets.
namespace StoreTypeId {
enum : u32 {
    Station = 882068,  // and Station + 9, its own base
    // Widgets derived directly from the widget base answer their own id and the root.
    WidgetA = 456001,
    WidgetB = 456002,
    WidgetC = 456003,
    // Widgets derived through a button, a panel, the owner-bound widget or a panel's content
    // answer that base's id too: own id + a fixed step.
    ThroughButton = 411068,      // + 33032 = 444100
    ThroughPanel = 411204,       // + 32996 = 444200
    ThroughOwnerBound = 411072,  // + 33028
    ThroughContent = 411406,     // + 32994 = 444400
};
}

// The offer source's table, and the store screen's six-word static record.
extern u32 vt_StoreOfferSource[];
extern u32 g_store_static_record[6];
