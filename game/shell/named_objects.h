// The start-up registration of the game's named objects: the texts the registration hands out.
#pragma once

#include "guest.h"

inline constexpr char16_t kStartupChannelName[] = u"StartupLoader";

// Registered resource pools, in registration order: name, instance count, flag word.
struct NamedPool {
    const char16_t* name;
    u32 count;
    u32 flags;
};
inline constexpr NamedPool kStartupPools[12] = {
    {u"models/player_arms", 4, 2}, {u"models/pistol", 2, 2},  {u"models/shotgun", 3, 0},
    {u"models/rifle", 2, 0},       {u"models/grenade", 2, 0}, {u"models/bullet", 16, 0},
    {u"models/sky", 1, 2},         {u"models/crate", 4, 0},   {u"models/barrel", 4, 0},
    {u"models/debris", 4, 0},      {u"models/door", 2, 0},    {u"models/pickup", 2, 0}};
