// Tables of the control blocks that hold the station screens' objects.
#pragma once

#include "guest.h"

// Plain blocks of empty members (one type each) and of failed casts.
extern u32 vt_StationEmptyBlockA[3];
extern u32 vt_StationEmptyBlockB[3];
extern u32 vt_StationEmptyBlockC[3];
extern u32 vt_StationCastNullBlock[3];
extern u32 vt_StationCastFailedBlock[3];
// Owning blocks: a label button, the page transition, an upgrade tree, a reset member.
extern u32 vt_LabelButtonBlock[3];
extern u32 vt_PageTransitionBlock[3];
extern u32 vt_UpgradeTreeBlock[3];
extern u32 vt_StationNullBlock[3];

namespace stations {
// Release of a shared element list: the last holder destroys the list in place and frees it.
void release_list(u32 p, u32 sp);
}  // namespace stations
