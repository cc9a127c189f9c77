// The device names the game tells apart (the device information module's name text, CV_DEVICE):
// the default device starts the first level directly, the front-end device opens on the menu,
// and the two tablets get larger texture pages.
#pragma once

inline constexpr char kDefaultDevice[] = "zeus";
inline constexpr char kFrontEndDevice[] = "cvpc";
inline constexpr char kTabletDevices[2][16] = {"qx-slate-7", "qx-slate-10"};
