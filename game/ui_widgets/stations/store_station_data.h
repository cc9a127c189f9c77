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

namespace store_station {

// The station's sounds and clips: the use sound, then a sound and a clip per animated state.
inline constexpr char16_t kSoundUse[] = u"store_use";
struct StateEffect {
    const char16_t* sound;
    const char16_t* clip;
};
inline constexpr StateEffect kOpening{u"store_open", u"open"};
inline constexpr StateEffect kClosing{u"store_close", u"close"};
inline constexpr StateEffect kSpecialStart{u"store_special", u"special_start"};
inline constexpr StateEffect kSpecialMiddle{u"store_special_loop", u"special_loop"};
inline constexpr StateEffect kSpecialEnd{u"store_special_end", u"special_end"};

// The delivery message's text key (placeholder {0}: the delivered entry's name).
inline constexpr char16_t kDeliveredKey[] = u"STORE_DELIVERED";

}  // namespace store_station
