// The start-up registration of the game's named objects: the texts the registration hands out.
// Plain constants only, so that the stand-in asset pack's writer shares the model and image names.
#pragma once

#include <cstdint>

inline constexpr char16_t kStartupChannelName[] = u"StartupLoader";

// Registered resource pools, in registration order: model file name (the resource registry puts
// its model folder in front), instance count, flag word.
struct NamedPool {
    const char16_t* name;
    uint32_t count;
    uint32_t flags;
};
inline constexpr NamedPool kStartupPools[12] = {
    {u"player_arms.m3g", 4, 2}, {u"pistol.m3g", 2, 2},  {u"shotgun.m3g", 3, 0}, {u"rifle.m3g", 2, 0},
    {u"grenade.m3g", 2, 0},     {u"bullet.m3g", 16, 0}, {u"sky.m3g", 1, 2},     {u"crate.m3g", 4, 0},
    {u"barrel.m3g", 4, 0},      {u"debris.m3g", 4, 0},  {u"door.m3g", 2, 0},    {u"pickup.m3g", 2, 0}};

// Images prepared into the file cache, by file name (the resource registry puts its image
// folders in front).
inline constexpr char16_t kPreparedImages[7][16] = {u"hud.m3g",   u"font.m3g",   u"icons.m3g", u"sparks.m3g",
                                                    u"smoke.m3g", u"decals.m3g", u"water.m3g"};
