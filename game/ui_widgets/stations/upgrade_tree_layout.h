// The upgrade tree of the upgrade station's page and its nodes: a node is a toggle button with
// five looks, a blink and a spin tween, the names of the nodes it is linked to and its flags;
// the tree keeps its nodes by element name and the names of its root nodes.
#pragma once

#include <cstddef>

#include "game/ui_widgets/stations/node_name_map.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "game/ui_widgets/widget_layout.h"

constexpr u32 UPGRADE_NODE_SIZE = 404;
constexpr u32 UPGRADE_TREE_SIZE = 144;
constexpr u32 KEY_TWEEN_BYTES = 60;
// The running value tween inside a key tween, and its key buffer.
constexpr u32 KEY_TWEEN_VALUE = 12;
constexpr u32 KEY_TWEEN_KEYS = 40;

struct UpgradeNode {
    ButtonWidget button;
    SharedSlot links;           // +188 the child list of the tree's links container
    ElementRef looks[5];        // +200 first, bought, blink, on (spinning), normal
    u8 blink[KEY_TWEEN_BYTES];  // +260
    u8 spin[KEY_TWEEN_BYTES];   // +320
    u32 tree;                   // +380 raw
    StringVector dependencies;  // +384
    u32 allocator;              // +396
    u8 bought;                  // +400
    u8 selected;                // +401
    u8 blinking;                // +402
    u8 visiting;                // +403
};
static_assert(offsetof(UpgradeNode, links) == 188 && offsetof(UpgradeNode, looks) == 200 &&
              offsetof(UpgradeNode, blink) == 260 && offsetof(UpgradeNode, spin) == 320 &&
              offsetof(UpgradeNode, tree) == 380 && offsetof(UpgradeNode, dependencies) == 384 &&
              offsetof(UpgradeNode, bought) == 400 && offsetof(UpgradeNode, visiting) == 403 &&
              sizeof(UpgradeNode) == UPGRADE_NODE_SIZE);

namespace NodeLook {
enum : u32 { First = 0, Bought = 1, Blink = 2, On = 3, Normal = 4 };
}

struct UpgradeTree {
    WidgetBase base;
    u32 station;         // +88 raw
    u32 word92;          // +92
    StringVector roots;  // +96 names of the root nodes
    u32 allocator;       // +108
    NodeNameMap nodes;   // +112
};
static_assert(offsetof(UpgradeTree, station) == 88 && offsetof(UpgradeTree, roots) == 96 &&
              offsetof(UpgradeTree, nodes) == 112 && sizeof(UpgradeTree) == UPGRADE_TREE_SIZE);

extern u32 vt_UpgradeNode[14];
extern u32 vt_UpgradeTree[14];

namespace upgrade_tree {
// The looks' element names, in slot order.
inline constexpr const char16_t* kLookNames[5] = {u"look_base", u"look_bought", u"look_blink", u"look_on",
                                                  u"look_free"};
// The container of the link elements, and the separators of a link's name (node, separator, node).
inline constexpr char16_t kLinksName[] = u"links";
inline constexpr char16_t kLinkSeparator[] = u"-";
inline constexpr char16_t kReverseLinkSeparator[] = u"-";
inline constexpr char16_t kSelectSound[] = u"upgrade_select";
inline constexpr char16_t kDeselectSound[] = u"upgrade_deselect";
inline constexpr char16_t kRefuseSound[] = u"upgrade_refuse";
constexpr float kSpinStart = 0.0f, kSpinEnd = 360.0f;  // K1, K2
constexpr float kNormalFade = 1.0f;                    // A
constexpr float kBlinkHigh = 1.0f, kBlinkLow = 0.2f;   // B1, B2
// The spin's value becomes the look's rotation: value x C1 / C2.
constexpr double kSpinScale = 3.14159265358979323846, kSpinDivisor = 180.0;
constexpr u32 kLinkOn = 0xFFFFFFFFu, kLinkOff = 0x80808080u;
constexpr float kMapMaxLoad = 1.0f, kMapGrowth = 2.0f;
}  // namespace upgrade_tree

// Questions the node code asks about a node.
namespace upgrade_nodes {
// The node of that name in the node's tree, or 0 (a name without a node has none).
u32 linked(u32 node, const WString& name, u32 sp);
// Toggled on as a button; on (bought, toggled on or selected); qualifying (on and not being
// switched off); a root of its tree.
bool toggled_on(u32 node, u32 sp);
bool is_on(u32 node, u32 sp);
bool qualifies(u32 node, u32 sp);
bool is_root(u32 node, u32 sp);
}  // namespace upgrade_nodes
