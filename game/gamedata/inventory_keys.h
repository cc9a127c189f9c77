// Names of the inventory's data: the members of the save node that hold it, the profile flags of
// the money bonuses, the item type names, and the text-table keys and row texts of the inventory
// lists. Plain constants only, so that host tools can include this header without the guest
// toolkit.
#pragma once

namespace inventorykeys {

// ---- save data ----

inline constexpr char16_t kMoney[] = u"money";
inline constexpr char16_t kCounted[] = u"counted";
inline constexpr char16_t kStackList[] = u"stacks";
// The structure of a stack element and its two members.
inline constexpr char16_t kStackStruct[] = u"ItemStack";
inline constexpr char16_t kStackName[] = u"item";
inline constexpr char16_t kStackCount[] = u"count";

// Profile flags that raise the amount of money items 11, 12 and 13.
inline constexpr const char16_t* kMoneyBonusFlags[3] = {u"bonus_money_small", u"bonus_money_medium",
                                                        u"bonus_money_large"};

// ---- item type names ----

// The names in the order the registry inserts them, with their types.
struct ItemName {
    const char16_t* name;
    int type;
};
inline constexpr ItemName kItemNames[20] = {
    {u"none", -1},          {u"upgrade_armour", 16}, {u"upgrade_frame", 17}, {u"upgrade_core", 18},
    {u"pistol", 0},         {u"shotgun", 1},         {u"rifle", 2},          {u"launcher", 3},
    {u"torch", 4},          {u"scanner", 5},         {u"medkit", 6},         {u"pistol_ammo", 7},
    {u"shotgun_shells", 8}, {u"rifle_rounds", 9},    {u"grenades", 10},      {u"coins_small", 11},
    {u"coins_medium", 12},  {u"coins_large", 13},    {u"crystal", 14},       {u"relic", 15}};
inline constexpr char16_t kUnknownItemName[] = u"unknown";

// ---- list texts ----

// Text-table keys of the item names (types 0-10 and 14-18 their own; 11-13 one shared key; any
// other type a key formatted with its number) and the suffix of a description key (type 15 has a
// key of its own).
inline constexpr const char16_t* kNameKeys[19] = {
    u"item_pistol",   u"item_shotgun",  u"item_rifle",       u"item_launcher", u"item_torch",
    u"item_scanner",  u"item_medkit",   u"item_pistol_ammo", u"item_shells",   u"item_rounds",
    u"item_grenades", u"item_coins",    u"item_coins",       u"item_coins",    u"item_crystal",
    u"item_relic",    u"item_upgrade1", u"item_upgrade2",    u"item_upgrade3"};
inline constexpr char16_t kNameKeyFormat[] = u"item_%d";
inline constexpr char16_t kDescriptionSuffix[] = u"_desc";
inline constexpr char16_t kSingleDescriptionKey[] = u"item_relic_story";
// The first and second row strings by type class.
inline constexpr char16_t kFirstAmmo[] = u"icon_ammo";
inline constexpr char16_t kFirstCounted[] = u"icon_crystal";
inline constexpr char16_t kFirstSingle[] = u"icon_relic";
inline constexpr char16_t kFirstUpgrade[] = u"icon_upgrade";
inline constexpr char16_t kFirstDefault[] = u"icon_item";
inline constexpr const char16_t* kSecondAmmo[4] = {u"style_pistol", u"style_shells", u"style_rounds",
                                                   u"style_grenades"};
inline constexpr char16_t kSecondCounted[] = u"style_crystal";
inline constexpr char16_t kSecondSingle[] = u"style_relic";
inline constexpr char16_t kSecondUpgrade[] = u"style_upgrade";
inline constexpr char16_t kSecondDefault[] = u"style_item";
// Count and price texts: templates with placeholder 0, the counted row's fixed count text.
inline constexpr char16_t kCountTemplate[] = u"x{0}";
inline constexpr char16_t kCountedCountText[] = u"-";
inline constexpr char16_t kPriceTemplate[] = u"{0:n}";
inline constexpr char16_t kCountedPriceTemplate[] = u"{0:n} each";
// Keys of the three fixed texts of the list views.
inline constexpr char16_t kListHeaderKey[] = u"inventory_title";
inline constexpr char16_t kListEmptyKey[] = u"inventory_empty";
inline constexpr char16_t kListFooterKey[] = u"inventory_money";

}  // namespace inventorykeys
