// The milestone list and its items: one item per record of the milestone document, cloned from
// the list's template element. An item takes its number from the two characters before the
// number suffix of its first string, keeps only the numbered element of its family that carries
// that number, and is available once enough entries of the profile's unlock table are unlocked.
#include <cstdlib>
#include <string>

#include "game/gamedata/level_helpers.h"
#include "game/screens/milestone_layout.h"
#include "game/screens/milestone_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::WidgetNames {
// The header's extern declarations give these const arrays external linkage; without that include
// each would be local to this source file.
const char16_t kMilestoneDocument[] = u"data/milestones.doc";
const char16_t kMilestoneListKey[] = u"milestones";
const char16_t kMilestoneFirstKey[] = u"id";
const char16_t kMilestoneSecondKey[] = u"picture";
const char16_t kMilestoneCountKey[] = u"required";
const char16_t kMilestoneNumberSuffix[] = u"_ms";
const char16_t kMilestoneTemplate[] = u"milestone_template";
const char16_t kMilestoneItemName[] = u"milestone_item";
const char16_t kMilestoneFrame[] = u"milestone_frame";
// The family string below is this pattern without its placeholder. Change both together, because
// the item constructor hides sibling elements by looking for the family string in their names.
const char16_t kMilestonePattern[] = u"milestone_badge_{0}";
const char16_t kMilestoneFamily[] = u"milestone_badge_";
const char16_t kMilestoneUnavailable[] = u"milestone_locked";
const char16_t kMilestoneSecondFrame[] = u"milestone_frame2";
const char16_t kMilestoneLabelHolder[] = u"milestone_label";
const char16_t kMilestoneLabelChild[] = u"milestone_label_text";
const char16_t kMilestoneLabel[] = u"milestone_label_value";
const char16_t kMilestonePressSound[] = u"milestone_press";
const char16_t kMilestoneReleaseSound[] = u"milestone_release";
}  // namespace screens::WidgetNames

using namespace screens;

namespace {

constexpr u32 ELEMENT_CLONE_SLOT = 7;
constexpr u32 PROFILE_UNLOCK_TABLE = 108;
// The range admits digits, signs and the decimal point, but letters too, so strtod still decides
// how much of the text is a number.
constexpr u16 NUMBER_FIRST = 43, NUMBER_LAST = 122;  // '+' to 'z'

// Copies by length: begin and end are byte addresses, so half their difference is the count of
// UTF-16 units.
std::u16string text_of(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
}

}  // namespace

s32 screens::milestone_number(const WString& first, u32 sp) {
    // Length without the terminator: the three-unit suffix occupies 8 bytes, and 8 / 2 - 1 = 3.
    const u32 units = sizeof(WidgetNames::kMilestoneNumberSuffix) / 2 - 1;
    const s32 p =
        s32(lo32(f_000dbd54(gaddr(&first), gaddr(WidgetNames::kMilestoneNumberSuffix), units, 0, sp)));
    // The signed comparison also catches a negative search result, and it keeps p - 2 from
    // wrapping below zero.
    if (p < 2) return 0;
    WString two{};
    f_000dbc84(gaddr(&two), gaddr(&first), u32(p - 2), 0, sp);
    // Room for two characters and the zero that strtod needs at the end.
    char digits[3] = {};
    int n = 0;
    for (char16_t c : text_of(two)) {
        // A space, for instance, lies below '+' and ends the copy. What passes is plain ASCII, so
        // narrowing to char loses nothing.
        if (c < NUMBER_FIRST || c > NUMBER_LAST) break;
        digits[n++] = char(c);
    }
    free_wstring(two, sp);
    // For "ab07_ms" the suffix is at 4, the two characters are "07" and the result is 7. "x7"
    // gives 0 because strtod cannot start on a letter, and ".5" gives 0 because the conversion
    // drops the fraction.
    return arm_d2iz(std::strtod(digits, nullptr));
}

namespace {

// Without a store the count is 0, which still satisfies items whose requirement is 0 or less.
u32 unlocked_count(u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    return store ? lo32(f_001fc1a4(store + PROFILE_UNLOCK_TABLE, 0, 0, 0, sp)) : 0;
}

// Search under `holder` into an item slot, the WString form.
void bind_wstring(SharedSlot& slot, u32 holder, const WString& name, u32 sp) {
    SharedPtr found{0, 0};
    if (holder)
        f_0031b704(gaddr(&found), ref<UiContainer>(holder).layout.ptr.obj, gaddr(&name), 0, sp);
    else
        found = empty_element(sp);
    // The slot takes over the result, so nothing is released here; without a holder it receives an
    // empty element.
    take_into(slot, found, sp);
}

// The members of one record as a new item on a clone of the template.
void add_item(MilestoneList& list, u32 self, const SharedPtr& templ, const DocCursor& record, u32 sp) {
    WString first{}, second{}, none = make_wstring(u"", sp);
    {
        WString key = make_wstring(WidgetNames::kMilestoneFirstKey, sp);
        f_0009b5f4(gaddr(&first), gaddr(&record), gaddr(&key), gaddr(&none), sp);
        free_wstring(key, sp);
        key = make_wstring(WidgetNames::kMilestoneSecondKey, sp);
        f_0009b5f4(gaddr(&second), gaddr(&record), gaddr(&key), gaddr(&none), sp);
        free_wstring(key, sp);
    }
    WString count_key = make_wstring(WidgetNames::kMilestoneCountKey, sp);
    const s32 required = s32(lo32(f_000da02c(gaddr(&record), gaddr(&count_key), 0, 0, sp)));
    free_wstring(count_key, sp);
    const s32 number = milestone_number(first, sp);

    SharedPtr clone{0, 0};
    call_ind(uielem::slot_of(templ.obj, ELEMENT_CLONE_SLOT), gaddr(&clone), templ.obj, 0, 0, sp);
    // Only a container has a child layout to prepare. A clone of another type skips this step and
    // still becomes an item.
    SharedPtr box = cast_element(clone, UiType::Container, sp);
    if (box.obj) {
        const u32 children = ref<UiContainer>(box.obj).layout.ptr.obj;
        f_0031b770(children, fbits(1.0f), 0, 0, sp);
        f_003198b0(children, 1, 0, 0, sp);
    }
    WString name = make_wstring(WidgetNames::kMilestoneItemName, sp);
    u32 item = allocate_widget(sizeof(MilestoneItem), sp);
    // The stack order is a contract with the item constructor, which reads first string, second
    // string, required count and owning list as stack arguments 0 to 3. When allocation yields 0
    // the constructor is skipped.
    if (item)
        item = lo32(f_000ed790(item, gaddr(&name), gaddr(&clone), u32(number),
                               StackArgs(sp, {gaddr(&first), gaddr(&second), u32(required), self}).sp));
    SharedPtr owned{0, 0};
    f_000ddf0c(gaddr(&owned), item, 0, 0, sp);
    f_000dc328(gaddr(&list.items), list.items.end, gaddr(&owned), 0, sp);
    // The local reference is dropped only after the entry has been inserted at the end of the
    // list.
    shared_release(owned, sp);
    free_wstring(name, sp);
    // Both strings can go now because the item constructor made its own copies with copy_wstring.
    free_wstring(first, sp);
    free_wstring(second, sp);
    free_wstring(none, sp);
    release_element(box, sp);
    release_element(clone, sp);
}

}  // namespace

// MilestoneList constructor (storage, name, ancestors or null, bound element; the owner screen on
// the stack): one item per record when the document's list has exactly as many records as the
// template expects.
GUEST_FN(f_000edf54) {
    const u32 self = r0;
    f_000e2bcc(r0, r1, r2, r3, sp);
    auto& list = ref<MilestoneList>(self);
    list.base.vtable = gaddr(vt_MilestoneList);
    // The second copy sits at offset 92, where the picture viewer looks for the screen when it
    // starts from an item's list.
    list.owner = list.ownerAgain = stack_arg(sp, 0);
    // The storage is raw, so the vector must be made empty before add_item appends to it.
    list.items = {0, 0, 0, 0};

    SharedPtr templ = find_in_widget(self, WidgetNames::kMilestoneTemplate, sp);
    if (!templ.obj) {
        note_missing(list.base.name, WidgetNames::kMilestoneTemplate);
        release_element(templ, sp);
        return ret(self);
    }
    // The template serves only as the source of clones. It stays hidden even if the document fails
    // to load or the counts differ.
    ref<UiElement>(templ.obj).visible = 0;
    const s32 expected = ref<UiElement>(templ.obj).value;

    alignas(8) DataDocument document{};
    WString path = make_wstring(WidgetNames::kMilestoneDocument, sp);
    f_0033b44c(gaddr(&document), gaddr(&path), 0, 0, sp);
    free_wstring(path, sp);
    if (document.loaded) {
        DocCursor root{};
        f_003367e0(gaddr(&root), gaddr(&document), 0, 0, sp);
        const DocValueRef records = gd::child_array(root, WidgetNames::kMilestoneListKey, sp);
        // A node of -1 means there is no array to count, so it is treated as zero records.
        const u32 n = records.node == -1 ? 0 : gd::element_count(records, sp);
        // All or nothing: a template value of 12 with 11 records creates no items. Testing for a
        // positive value first keeps a negative one from turning into a huge unsigned count.
        if (expected > 0 && u32(expected) == n)
            for (u32 j = 0; j < n; j++) add_item(list, self, templ, gd::element(records, j, sp), sp);
    }
    // Runs whether or not loading succeeded, and only after the loop has finished reading records.
    f_0033757c(gaddr(&document), 0, 0, 0, sp);
    release_element(templ, sp);
    return ret(self);
}

// MilestoneItem constructor (storage, name, bound element, number; on the stack the first
// string, the second string, the required count and the owning list).
GUEST_FN(f_000ed790) {
    const u32 self = r0;
    const u32 bound_ref = r2;
    f_000e7614(self, r1, 0, bound_ref, sp);
    auto& m = ref<MilestoneItem>(self);
    m.base.base.vtable = gaddr(vt_MilestoneItem);
    m.number = s32(r3);
    m.owner = stack_arg(sp, 3);
    // The viewer keeps its export request in spare244 and its texture in spare308. Both must start
    // empty, since it reads and releases the old contents when replacing them.
    for (SharedSlot* s : {&m.frame, &m.numbered, &m.unavailable, &m.secondFrame, &m.spare244})
        make_empty(*s, sp);
    // This word is the viewer's state, and 0 means closed. The first draw therefore takes the
    // thumbnail path, which fills the start rectangle and speeds in the 48 unwritten bytes before
    // an opening uses them.
    m.word256 = 0;
    make_empty(m.spare308, sp);
    copy_wstring(m.second, ref<WString>(stack_arg(sp, 1)), sp);
    m.available = 0;
    m.required = s32(stack_arg(sp, 2));
    copy_wstring(m.first, ref<WString>(stack_arg(sp, 0)), sp);

    WString numbered = make_wstring(WidgetNames::kMilestonePattern, sp);
    // Fills the placeholder with the item's number, so 7 gives "milestone_badge_7".
    f_000dbcdc(gaddr(&numbered), 0, gaddr(&m.number), 0, sp);
    const u32 bound = m.base.base.container.ptr.obj;
    bind_named(self, m.frame, WidgetNames::kMilestoneFrame, sp);
    bind_wstring(m.numbered, bound, numbered, sp);
    bind_named(self, m.unavailable, WidgetNames::kMilestoneUnavailable, sp);
    bind_named(self, m.secondFrame, WidgetNames::kMilestoneSecondFrame, sp);

    SharedPtr holder = find_in_widget(self, WidgetNames::kMilestoneLabelHolder, sp);
    if (holder.obj && ref<UiContainer>(holder.obj).layout.ptr.obj) {
        WString label = make_wstring(WidgetNames::kMilestoneLabel, sp);
        f_0031a66c(ref<UiContainer>(holder.obj).layout.ptr.obj, gaddr(WidgetNames::kMilestoneLabelChild),
                   gaddr(&label), 0, sp);
        free_wstring(label, sp);
    } else {
        note_missing(m.base.base.name, WidgetNames::kMilestoneLabelHolder);
    }
    release_element(holder, sp);

    // Of the numbered family only the element with this item's number stays as it is.
    if (bound && ref<UiContainer>(bound).layout.ptr.obj) {
        const auto& children = uielem::layout(ref<UiContainer>(bound).layout.ptr.obj);
        const std::u16string family = WidgetNames::kMilestoneFamily, own = text_of(numbered);
        // Walks direct children only. Entries are slot-sized, with the element pointer at the
        // front of each.
        for (u32 a = children.begin; a != children.end; a += sizeof(SharedSlot)) {
            const u32 e = ref<SharedPtr>(a).obj;
            if (!e) continue;
            const std::u16string name = text_of(ref<UiElement>(e).name);
            // The family may appear anywhere in the name, but the own name must match exactly:
            // item 7 hides "milestone_badge_70" as well. Nothing is made visible here, so if no
            // child carries the number the whole family ends up hidden.
            if (name.find(family) != std::u16string::npos && name != own) ref<UiElement>(e).visible = 0;
        }
    }

    // With 5 required, 4 unlocked entries leave the item unavailable and 5 make it available. The
    // viewer checks this flag before opening a picture and shows the required count in the caption
    // while it is 0.
    m.available = m.required <= s32(unlocked_count(sp)) ? 1 : 0;
    f_000dcaec(self, 0, 0, 0, sp);
    // The string already held is freed before the field is overwritten, otherwise its buffer would
    // be lost; the release sound follows the same order.
    free_wstring(m.base.press_sound, sp);
    uielem::wstring_from(m.base.press_sound, WidgetNames::kMilestonePressSound, sp);
    free_wstring(m.base.release_sound, sp);
    uielem::wstring_from(m.base.release_sound, WidgetNames::kMilestoneReleaseSound, sp);
    free_wstring(numbered, sp);
    return ret(self);
}
