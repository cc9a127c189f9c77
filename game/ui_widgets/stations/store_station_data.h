// Names the store station and its screen agree on with the stand-in layouts and texts: the screen
// layout, the elements its widget factory makes widgets for, and the texts of the offer list.
#pragma once

namespace store_station {

inline constexpr char16_t kScreenLayout[] = u"store_screen";
inline constexpr char16_t kTitleButton[] = u"store_title";      // a label button
inline constexpr char16_t kActionButton[] = u"store_action";    // a state button
inline constexpr char16_t kItemPanel[] = u"store_items";        // the item selection panel
inline constexpr char16_t kFirstLabels[] = u"store_labels_a";   // a label pair
inline constexpr char16_t kSecondLabels[] = u"store_labels_b";  // a label pair
inline constexpr char16_t kActionReleaseSound[] = u"store_press";

// The offer list: its three fixed texts' keys, and the price and quantity texts.
inline constexpr const char16_t* kOfferFixedKeys[3] = {u"STORE_FIXED_1", u"STORE_FIXED_2", u"STORE_FIXED_3"};
inline constexpr char16_t kPriceTemplate[] = u"${0}";
inline constexpr char16_t kQuantityTemplate[] = u"x{0}";
inline constexpr char16_t kNoQuantity[] = u"-";

}  // namespace store_station
