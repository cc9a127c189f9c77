// The locator node names of the player model that the play camera modes follow, one per mode
// (2 to 9 and 12). The stand-in models of the player carry locators of these names.
#pragma once

namespace rignames {

constexpr char16_t kMode2[] = u"camera_follow";
constexpr char16_t kMode3[] = u"camera_follow_near";
constexpr char16_t kMode4[] = u"camera_follow_far";
constexpr char16_t kMode5[] = u"camera_low";
constexpr char16_t kMode6[] = u"camera_shoulder";
constexpr char16_t kMode7[] = u"camera_level";
constexpr char16_t kMode8[] = u"camera_level_fixed";
constexpr char16_t kMode9[] = u"camera_high";
constexpr char16_t kMode12[] = u"camera_overview";

}  // namespace rignames
