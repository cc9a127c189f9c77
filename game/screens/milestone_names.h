// The names the milestone list and its items read from their document and layouts, shared with
// the writers of the stand-in pack.
#pragma once

#include "game/system/text/wstring.h"
#include "guest.h"

namespace screens::WidgetNames {
extern const char16_t kMilestoneDocument[];
extern const char16_t kMilestoneListKey[];
extern const char16_t kMilestoneFirstKey[];
extern const char16_t kMilestoneSecondKey[];
extern const char16_t kMilestoneCountKey[];
extern const char16_t kMilestoneNumberSuffix[];
extern const char16_t kMilestoneTemplate[];
extern const char16_t kMilestoneItemName[];
extern const char16_t kMilestoneFrame[];
extern const char16_t kMilestonePattern[];
extern const char16_t kMilestoneFamily[];
extern const char16_t kMilestoneUnavailable[];
extern const char16_t kMilestoneSecondFrame[];
extern const char16_t kMilestoneLabelHolder[];
extern const char16_t kMilestoneLabelChild[];
extern const char16_t kMilestoneLabel[];
extern const char16_t kMilestonePressSound[];
extern const char16_t kMilestoneReleaseSound[];
}  // namespace screens::WidgetNames

namespace screens {
// The number of a milestone: the leading characters from '+' to 'z' of the two characters before
// the number suffix of its first string, read as a decimal number and saturated to 32 bits; 0 when
// the suffix is missing or has fewer than two characters before it.
s32 milestone_number(const WString& first, u32 sp);
}  // namespace screens
