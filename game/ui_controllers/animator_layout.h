// The members of the screen animators that follow the two-phase base: element animators (fade,
// slide list, sliding pair, panels) and the combined ones whose lists the binders fill (staggered
// list, page transition).
#pragma once

#include <cstddef>

#include "game/ui_controllers/animator_data.h"
#include "game/ui_controllers/page_names.h"
#include "game/ui_controllers/screen_layout.h"

struct SlideListAnimator {
    ScreenStateMachine base;
    ElementListView entries;  // +32 containers
};
static_assert(offsetof(SlideListAnimator, entries) == 32 && sizeof(SlideListAnimator) == 44);

struct PairSlideAnimator {
    ScreenStateMachine base;
    SharedSlot first;   // +32 container
    SharedSlot second;  // +44 container
};
static_assert(offsetof(PairSlideAnimator, second) == 44 && sizeof(PairSlideAnimator) == 56);

struct PanelAnimator {
    ScreenStateMachine base;
    SharedSlot panel;  // +32 container
    SharedSlot glow;   // +44 visual element
    SharedSlot extra;  // +56 element or empty
};
static_assert(offsetof(PanelAnimator, extra) == 56 && sizeof(PanelAnimator) == 68);

struct PanelSlideAnimator {
    PanelAnimator panel;
    SharedSlot slider;  // +68
};
static_assert(offsetof(PanelSlideAnimator, slider) == 68 && sizeof(PanelSlideAnimator) == 80);

struct ContentSlideAnimator {
    ScreenStateMachine base;
    SharedSlot panel;  // +32 container
};
static_assert(sizeof(ContentSlideAnimator) == 44);

struct DualPanelAnimator {
    ScreenStateMachine base;
    SharedSlot panel;   // +32
    SharedSlot panel2;  // +44
    SharedSlot third;   // +56 kept, not animated
    SharedSlot glow;    // +68
    SharedSlot glow2;   // +80
};
static_assert(offsetof(DualPanelAnimator, glow2) == 80 && sizeof(DualPanelAnimator) == 92);

struct StaggerListAnimator {
    ScreenStateMachine base;
    ElementListView entries;  // +32 containers or visual elements
    s32 lastTimer;            // +44
    SharedSlot header;        // +48 container or empty
    float headerOpacity;      // +60
};
static_assert(offsetof(StaggerListAnimator, lastTimer) == 44 && offsetof(StaggerListAnimator, header) == 48 &&
              offsetof(StaggerListAnimator, headerOpacity) == 60 && sizeof(StaggerListAnimator) == 64);

struct PageAnimator {
    ScreenStateMachine base;
    SharedSlot pair;          // +32 PairSlideAnimator
    ElementListView entries;  // +44 containers
    SharedSlot stagger;       // +56 StaggerListAnimator
};
static_assert(offsetof(PageAnimator, entries) == 44 && offsetof(PageAnimator, stagger) == 56 &&
              sizeof(PageAnimator) == 68);

extern u32 vt_ScreenStateMachine[];
extern u32 vt_FadeAnimator[];
extern u32 vt_SlideListAnimator[];
extern u32 vt_PairSlideAnimator[];
extern u32 vt_PanelAnimator[];
extern u32 vt_PanelSlideAnimator[];
extern u32 vt_ContentSlideAnimator[];
extern u32 vt_DualPanelAnimator[];
extern u32 vt_ShowingListAnimator[];

struct SequenceAnimator {
    ScreenStateMachine base;
    SharedSlot a;  // +32 runs first when entering
    SharedSlot b;  // +44 runs first when leaving
};
static_assert(offsetof(SequenceAnimator, b) == 44 && sizeof(SequenceAnimator) == 56);

// A page transition that rebuilds its staggered list from a list widget.
struct ListPageAnimator {
    PageAnimator page;
    SharedSlot list;  // +68
};
static_assert(offsetof(ListPageAnimator, list) == 68 && sizeof(ListPageAnimator) == 80);

extern u32 vt_SequenceAnimator[];
extern u32 vt_StaggerListAnimator[];
extern u32 vt_PageAnimator[];

namespace animnames {
// What the list pages put into their staggered list ahead of their list's items.
inline constexpr char16_t kPageTitle[] = u"page_title";
inline constexpr const char16_t* kPageTabs[] = {u"page_tab1", u"page_tab2", u"page_tab3", u"page_tab4"};
inline constexpr char16_t kPanel[] = u"page_panel";
inline constexpr const char16_t* kPanelRows[] = {u"panel_row1", u"panel_row2", u"panel_row3", u"panel_row4",
                                                 u"panel_row5"};
inline constexpr const char16_t* kFooterRows[] = {u"footer_row1", u"footer_row2", u"footer_row3"};
inline constexpr char16_t kFooterLeft[] = u"footer_left";
inline constexpr char16_t kFooterRight[] = u"footer_right";
}  // namespace animnames

// The list pages' rebuild steps: the page's staggered list emptied (capacity kept), and the
// element of every item of its list widget appended, the item range given by two operations.
void empty_stagger_list(u32 page, u32 sp);
void add_list_items(u32 page, fn_t first, fn_t end, u32 sp);
