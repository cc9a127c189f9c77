// The widget classes of the game's screens: the 88-byte widget base bound to one named element of
// a layout, the button, screen and panel bases built on it, their class type ids, their tables and
// the element-slot helpers that their constructors share.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/screens/button_sounds.h"
#include "game/screens/unlock_screen_names.h"
#include "game/system/text/wstring.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest.h"

namespace screens {

// The widget base and the pressable button are the widget library's own classes.
using WidgetBase = ::WidgetBase;
using ButtonWidget = ::ButtonWidget;

// Key tween as the tween button holds it (60 bytes).
struct TweenButton {
    ButtonWidget base;
    SharedSlot first, second;  // +188, +200
    u8 flag;                   // +212
    u8 pad213[3];
    u32 tween[15];            // +216
    CallbackHolder callback;  // +276
};
static_assert(offsetof(TweenButton, flag) == 212 && offsetof(TweenButton, tween) == 216 &&
              offsetof(TweenButton, callback) == 276 && sizeof(TweenButton) == 292);

struct StateButton {
    ButtonWidget base;
    SharedSlot named[2];    // +188
    SharedSlot first[5];    // +212 first visual of states 0..4
    SharedSlot second[5];   // +272 second visual of states 0..4
    SharedSlot current[2];  // +332
};
static_assert(offsetof(StateButton, first) == 212 && offsetof(StateButton, second) == 272 &&
              offsetof(StateButton, current) == 332 && sizeof(StateButton) == 356);

// The base of whole screens built by name.
struct ScreenWidget {
    WidgetBase base;
    SharedSlot element;  // +88
    SharedSlot bars[2];  // +100, +112 fill bars for the optional children
    SharedSlot hosted;   // +124
    u8 flag136;
    u8 pad137[3];
    float value140, value144;
    s32 index148, index152;
    u32 words156[4];
    u8 byte172, byte173, byte174, flag175;
};
static_assert(offsetof(ScreenWidget, hosted) == 124 && offsetof(ScreenWidget, value140) == 140 &&
              offsetof(ScreenWidget, index148) == 148 && offsetof(ScreenWidget, words156) == 156 &&
              offsetof(ScreenWidget, byte174) == 174 && sizeof(ScreenWidget) == 176);

struct FillBarWidget {
    WidgetBase base;
    u32 owner;        // +88
    SharedSlot bar;   // +92
    SharedSlot fill;  // +104
    float t, a, b;    // +116 fill value, horizontal and vertical factor
};
static_assert(offsetof(FillBarWidget, bar) == 92 && offsetof(FillBarWidget, t) == 116 &&
              sizeof(FillBarWidget) == 128);

struct HostedTextWidget {
    WidgetBase base;
    u32 owner;         // +88
    SharedSlot text;   // +92
    SharedSlot extra;  // +104 (its third word is never written)
};
static_assert(offsetof(HostedTextWidget, text) == 92 && sizeof(HostedTextWidget) == 116);

struct TwoButtonPanelView {
    WidgetBase base;
    SharedSlot buttons[2];  // +88, +100
    SharedSlot container;   // +112
    SharedSlot inner;       // +124
    float value136;
    CallbackHolder action;  // +140
};
static_assert(offsetof(TwoButtonPanelView, container) == 112 && offsetof(TwoButtonPanelView, action) == 140 &&
              sizeof(TwoButtonPanelView) == 156);

struct LabelWidget {
    WidgetBase base;
    SharedSlot element;  // +88
    SharedSlot text;     // +100
    SharedSlot extra;    // +112 (its third word is never written)
};
static_assert(offsetof(LabelWidget, text) == 100 && sizeof(LabelWidget) == 124);

// Fills the screen with ten copies of a hidden template element.
struct ScatterWidget {
    WidgetBase base;
    ObjectVector clones;                             // +88
    ObjectVector units, values, offsetsX, offsetsY;  // +104, +120, +136, +152 floats
    float progress;                                  // +168
};
static_assert(offsetof(ScatterWidget, units) == 104 && offsetof(ScatterWidget, offsetsY) == 152 &&
              offsetof(ScatterWidget, progress) == 168 && sizeof(ScatterWidget) == 172);

struct HiddenBoundWidget {
    WidgetBase base;
    SharedSlot first, second;  // +88, +100
    float value;               // +112
    s32 word116;
};
static_assert(offsetof(HiddenBoundWidget, value) == 112 && sizeof(HiddenBoundWidget) == 120);

struct OwnerWordWidget {
    WidgetBase base;
    u32 owner;  // +88
};

// Class type ids answered by the widgets' IsA (slot 4). A class answers its own id, its base's
// id (own - k for the class's fixed k) and the root.
// The root is the widget library's; the screens' own classes take ids of their own, apart from
// the widget library's classes.
namespace WidgetTypeId {
enum : u32 {
    Root = 444000,  // the widget library's root
    OwnerWord = 444032,
    Button = 445100,
    TweenButton = Button + 1,
    StateButton = Button + 2,
    Screen = 445200,
    TextHostScreen = Screen + 1,
    TwoButtonPanel = 445300,
    Scatter = 445400,
    Label = 445500,
    FillBar = 445600,
    MenuList = 445700,           // the front end's online list
    LookButton = 445800,         // the button with two looks of element pairs
    SaveSlotPanel = Button + 6,  // the save-slot panel: answered with its base by its type test
    LabelButton = 446000,
    UnlockEntryList = OwnerWord + 2,  // the list keeps its owner screen's word
};
}

constexpr u32 WIDGET_TABLE_SLOTS = 14;
extern u32 vt_WidgetBase[];
extern u32 vt_ButtonWidget[];
extern u32 vt_TweenButton[];
extern u32 vt_StateButton[];
extern u32 vt_ScreenWidget[];
extern u32 vt_TextHostScreen[];
extern u32 vt_FillBarWidget[];
extern u32 vt_HostedTextWidget[];
extern u32 vt_TwoButtonPanel[];
extern u32 vt_LabelWidget[];
extern u32 vt_ScatterWidget[];
extern u32 vt_HiddenBoundWidget[];
extern u32 vt_OwnerWordWidget[];
extern u32 vt_ButtonPanel11[];
extern u32 vt_TweenPanel4[];
extern u32 vt_TweenPanel6[];
extern u32 vt_TweenTextPanel[];
extern u32 vt_TweenPanel9[];
extern u32 vt_TwoSlotButtonA[];
extern u32 vt_TwoSlotButtonB[];
extern u32 vt_TwoSlotButtonC[];
extern u32 vt_UnlockEntryRow[];
extern u32 vt_UnlockEntryList[];
extern u32 vt_LabelStateButton[];
extern u32 vt_GroupStateButton[];
extern u32 vt_LabelButton3A[];
extern u32 vt_LabelButton3B[];
extern u32 vt_PlainStateButton[];
extern u32 vt_ChainStateButton[];
extern u32 vt_OnScreenKeyboard[];
extern u32 vt_DualGroupScreen[];
extern u32 vt_MilestoneItem[];
extern u32 vt_OwnedButton[];
extern u32 vt_ChoiceButtonA[];
extern u32 vt_ChoiceButtonB[];
extern u32 vt_PairButtonA[];
extern u32 vt_PairButtonB[];
extern u32 vt_SliderWidget[];
extern u32 vt_WidgetArrayA[];
extern u32 vt_WidgetArrayB[];
extern u32 vt_MilestoneList[];
extern u32 vt_MilestoneScreen[];
extern u32 vt_UnlockablesScreen[];
extern u32 vt_PanelHostScreen[];
extern u32 vt_PanelHost[];
extern u32 vt_ButtonPairPanel[];
extern u32 vt_ChoicePanel[];

// The names the classes bind, shared with the writers of the stand-in layouts.
namespace WidgetNames {
extern const char16_t kButtonElement[];
extern const char16_t* const kStateButtonNames[12];
extern const char16_t kScreenElement[];
extern const char16_t kScreenBar1[];
extern const char16_t kScreenBar2[];
extern const char16_t kBarWidget1[];
extern const char16_t kBarWidget2[];
extern const char16_t kFillBarElement[];
extern const char16_t kFillBarInner[];
extern const char16_t kTextHostElement[];
extern const char16_t kHostedTextWidget[];
extern const char16_t kHostedTextElement[];
extern const char16_t kPanelContainer[];
extern const char16_t kPanelInner[];
extern const char16_t kLabelElement[];
extern const char16_t kLabelText[];
extern const char16_t kScatterTemplate[];
extern const char16_t kPanelHostOuter[];
extern const char16_t kPanelHostMiddle[];
extern const char16_t kPanelHostInner[];
extern const char16_t* const kLabelStateNames[12];
extern const char16_t* const kGroupStateNames[11];
extern const char16_t* const kLabelButton3Names[5];
extern const char16_t* const kLabelButton3BNames[5];
extern const char16_t* const kChainStateNames[12];
extern const char16_t kMilestoneScreenTemplate[];
extern const char16_t kMilestoneScreenOverlay[];
extern const char16_t kMilestoneScreenButton[];
extern const char16_t kMilestoneScreenPanel[];
extern const char16_t kMilestoneScreenPress[];
extern const char16_t kMilestoneScreenRelease[];
}  // namespace WidgetNames
// The unlockables screens' detail anchor (negative until the first screen keeps it).
extern float g_unlock_detail_anchor;

// Library constants of the classes.
constexpr float kWidgetBoundsInit = 0.0f;
// The scroll velocities a screen starts with: at rest, so that no screen coasts off on its own.
constexpr float kScreenValueInit = 0.0f;
constexpr float kFillBarFactor = 0.0f;  // A
constexpr float kFillBarValue = 1.0f;   // B
constexpr float kFillBarFull = 1.0f;    // K
constexpr float kPanelValueInit = 0.0f;
constexpr float kScatterValueMin = 0.5f;
constexpr float kScatterValueMax = 1.5f;
constexpr float kScatterSpread = 0.5f;        // S
constexpr float kUnlockDetailFloat = 1.0f;    // the detail text's float +36 for the adjusted tags
constexpr float kUnlockAnchorOffset = 0.05f;  // added to the detail text's anchor for them

// ---- helpers of the constructors ----

// A null object with a fresh 16-byte control block that does not dispose of anything.
SharedPtr empty_element(u32 sp);
// The element slot := an empty pointer (the slot's old contents are not released).
void make_empty(SharedSlot& slot, u32 sp);
// The descendant named `name` in the child list of `container` (a UiContainer), as a new
// reference; an empty pointer when there is none or the container is null.
SharedPtr find_below(u32 container, const char16_t* name, u32 sp);
// The same under the widget's bound element.
SharedPtr find_in_widget(u32 widget, const char16_t* name, u32 sp);
// A new reference to `p` when its object answers the element type, else an empty pointer.
SharedPtr cast_element(const SharedPtr& p, u32 type, u32 sp);
// slot := value when the objects differ (new reference first, the old one released); value is
// released in every case.
void take_into(SharedSlot& slot, SharedPtr& value, u32 sp);
// Release of one element reference.
void release_element(SharedPtr& p, u32 sp);
// Fills `slot` with the descendant named `name` under the widget's bound element.
void bind_named(u32 widget, SharedSlot& slot, const char16_t* name, u32 sp);
// A block from the default Allocator (size, flags 0, alignment 4, offset 0).
u32 allocate_widget(u32 size, u32 sp);
// An owning shared pointer to a widget (20-byte block that disposes of it through its deleting
// destructor).
SharedPtr own_widget(u32 widget, u32 sp);
// A WString holding `text` (free it with the string destructor).
WString make_wstring(const char16_t* text, u32 sp);
void free_wstring(WString& s, u32 sp);
// Overwrites every unit of the text with zeros and leaves it empty (for secrets).
void wipe_text(WString& s);
// A new reference to `p` when its widget answers the class id (the widgets' type test), else an
// empty pointer.
SharedPtr cast_widget(const SharedPtr& p, u32 type, u32 sp);
// The text table's text of a key (free it with the string destructor).
WString localised(const char16_t* key, u32 sp);
// Whether the text equals a NUL-terminated literal.
bool same_text(const WString& s, const char16_t* literal);
// The widget of a name in a screen's table, as a new reference (empty when there is none).
SharedPtr find_screen_widget(u32 screen, const char16_t* name, u32 sp);
// Gives the option panels of a screen's options list (its panel host screen, found by the list's
// name) the world that a changed setting is handed to while a level is played: the word of its
// panel host that the option callbacks read. A screen without the list is left as it is.
void give_options_the_world(u32 screen, u32 world, u32 sp);
// dst := a copy of src with src's allocator words (dst is raw storage).
void copy_wstring(WString& dst, const WString& src, u32 sp);
// An element slot given the widget library's empty element reference.
void empty_widget_slot(SharedSlot& slot, u32 sp);
// Dispose operation of a 20-byte owning block: the held object's virtual slot `slot`, then +16
// cleared.
u64 dispose_held(u32 block, u32 slot, u32 sp);
// A unit's 24-byte layout item default {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0}.
void set_layout_item_default(u32 (&item)[6]);
// The display's size from the game application's display description (0 x 0 without one).
void display_size(s32& width, s32& height, u32 sp);
// A layout without an element that a widget needs: logged once per widget and element name.
void note_missing(const WString& widget, const char16_t* element);
// The font of the 2D renderer's current state becomes `font` (a new reference, the old one
// released) unless it is that font already.
void use_font(u32 renderer, const SharedPtr& font, u32 sp);

}  // namespace screens
