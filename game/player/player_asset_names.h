// The files the player's family loads when it is set up in a level: the player's model, its
// variant, overlay, gauge and meter images, the reload marker and guide ribbon images, and the
// models and images of the weapons, the tool and the linked mover. The game and the writer of the
// stand-in asset pack share these names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playerassets {

// The player's model, loaded through the registry's model folder.
inline constexpr char16_t kModelName[] = u"player";
// The image of a model variant; the format takes the variant number, 1 to kVariantCount.
inline constexpr char16_t kVariantImage[] = u"player_{0}.png";
inline constexpr int kVariantCount = 4;
inline constexpr char16_t kOverlayImage[] = u"player_overlay.png";
inline constexpr char16_t kToolImage[] = u"tool_gauge.png";
// Appearances of the model retextured with an image each: {appearance, image}.
inline constexpr const char16_t* kRetexture[5][2] = {{u"badge", u"badge.png"},
                                                     {u"emblem_a", u"emblem_a.png"},
                                                     {u"emblem_b", u"emblem_b.png"},
                                                     {u"emblem_c", u"emblem_c.png"},
                                                     {u"emblem_d", u"emblem_d.png"}};
inline constexpr char16_t kDigitImage[] = u"meter_digits.png";
inline constexpr char16_t kMeterBackImage[] = u"meter_back.png";
// The gauge textures: one per template, the format taking the tier; the tier by health upgrade
// level (a level past the table takes the first tier).
inline constexpr const char16_t* kGaugeTemplates[3] = {u"gauge_{0}_a.png", u"gauge_{0}_b.png",
                                                       u"gauge_{0}_c.png"};
inline constexpr int32_t kGaugeTiers[5] = {4, 5, 6, 8, 10};
inline constexpr char16_t kReloadMarkerImage[] = u"reload_marker.png";
inline constexpr char16_t kGuideRibbonImage[] = u"guide_ribbon";

// The weapons' models (types 51 to 54), the beam of type 53, the object type 52 throws, the aim
// beam's image, the tool's indicator image and the linked mover's model.
inline constexpr char16_t kWeapon51Model[] = u"weapon51";
inline constexpr char16_t kWeapon52Model[] = u"weapon52";
inline constexpr char16_t kWeapon53Model[] = u"weapon53";
inline constexpr char16_t kWeapon54Model[] = u"weapon54";
inline constexpr char16_t kWeapon53BeamModel[] = u"weapon53_beam";
inline constexpr char16_t kWeapon52ObjectModel[] = u"weapon52_object";
inline constexpr char16_t kAimBeamImage[] = u"aim_beam";
inline constexpr char16_t kToolIndicatorImage[] = u"tool_indicator";
inline constexpr char16_t kLinkBeamModel[] = u"link_beam.m3g";

// Every model and every image above, for the pack (variant and gauge names expanded).
inline constexpr const char16_t* kModels[] = {kModelName,     kWeapon51Model, kWeapon52Model,
                                              kWeapon53Model, kWeapon54Model, kWeapon53BeamModel,
                                              kLinkBeamModel, kWeapon52ObjectModel};

// The player's clips with the type-51 weapon in hand, by the kind the player asks the weapon for
// (its states' clips: 0 standing, 1 aiming, 2 running, 3 walking, 4 moving in a weapon state,
// 5 firing, 6 busy, 10 reloading, 11 and 12 hurt on the mover aiming and not, 13 recovering,
// 14 taking a weapon, 15 and 16 the two deaths); kinds 7 to 9 have none.
inline constexpr const char16_t* kWeapon51HandClips[17] = {
    u"hand51_stand", u"hand51_aim",     u"hand51_run",  u"hand51_walk", u"hand51_move",   u"hand51_fire",
    u"hand51_busy",  nullptr,           nullptr,        nullptr,        u"hand51_reload", u"hand51_hurt_aim",
    u"hand51_hurt",  u"hand51_recover", u"hand51_take", u"hand51_fall", u"hand51_die"};
// The clip of the player's directed move (its state 2), whatever is in hand.
inline constexpr char16_t kDirectedClip[] = u"directed";
// The clips of the knock-back (its state 8), one after the other: the blow, the fall back, the
// getting up.
inline constexpr const char16_t* kKnockBackClips[3] = {u"knockback", u"knockback_far", u"knockback_up"};
// The clip event that hands the play state the player's loss (the clips of its end carry it).
inline constexpr char16_t kScreenActionEvent[] = u"screen_action";

}  // namespace playerassets
