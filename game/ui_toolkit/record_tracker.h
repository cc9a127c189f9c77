// The record tracker's host-side pieces shared between its units and its tests.
#pragma once

#include "guest.h"

// A function that receives every piece of report text the tracker writes (tests and tools
// observe the reports through it; the diagnostic log gets the same text).
using TrackerReportTap = void (*)(const char* text);
void tracker_set_report_tap(TrackerReportTap tap);

// Inserts each UTF-16 text pointer of [from, last) into the sorted run before it, without the
// bound check (an element before `from` stops every move).
void tracker_insert_texts_unguarded(u32 from, u32 last);

// {manager, invoker} of the plain holder whose storage word is a flags word: the record order.
extern u32 vt_RecordFlagsComparison[2];
