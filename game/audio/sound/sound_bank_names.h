// File names of the sound bank and of the folder its samples are in, below the sound base
// directory: the sound table reads them, the stand-in asset pack writes them.
#pragma once

namespace sound {

inline constexpr char kBankFileName[] = "sounds.bank";
inline constexpr char kSampleFolder[] = "sounds/";

}  // namespace sound
