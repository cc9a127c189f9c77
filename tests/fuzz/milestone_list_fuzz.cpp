// Fuzz harness of the milestone list's reader: the input is the milestone document (its chunk
// hashes made to match, so that damage reaches the nodes and records rather than stopping at the
// hash check), put where the list opens it; a list is built over a template expecting three
// records, checked, and destroyed. Seeds: three records as the writer makes them, records with
// members missing or of other types, a list node that is a map, and a count that differs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../game/screens/screen_test_util.h"
#include "fuzz_target.h"
#include "game/screens/milestone_layout.h"
#include "game/screens/milestone_names.h"
#include "tools/doc_writer.h"

using namespace screentest;
using namespace screens;
namespace wn = screens::WidgetNames;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr s32 EXPECTED = 3;  // the records the template expects

using Item = MilestoneItem;
using List = MilestoneList;

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string& folder() {
    static std::string f;
    return f;
}
std::string document_file() {
    const std::string doc = narrow(wn::kMilestoneDocument);
    return folder() + "/" + doc.substr(doc.find('/') + 1);
}

// The template and its list, built once: a construction only clones the template.
SharedPtr& bound() {
    static SharedPtr b{0, 0};
    return b;
}

void set_up() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    uitest::environment();
    f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder() = std::string(shm) + "/cv-milestone-fuzz-" + std::to_string(getpid());
    mkdir(folder().c_str(), 0755);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    });
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    WString root = text(std::u16string(folder().begin(), folder().end()) + u"/"), point = text(u"data");
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
    f_0035ebdc(fs, gaddr(&backend), gaddr(&root), gaddr(&point), sp());

    Tree t = tree(u"milestones");
    const u32 templ = add_box(t.box, wn::kMilestoneTemplate);
    ref<UiElement>(templ).value = EXPECTED;
    add_child(templ, Kind::Rect, wn::kMilestoneFrame);
    add_child(templ, Kind::Rect, wn::kMilestoneUnavailable);
    for (const char16_t* n : {u"milestone_badge_1", u"milestone_badge_2", u"milestone_badge_7"})
        add_child(templ, Kind::Rect, n);
    const u32 holder = add_box(templ, wn::kMilestoneLabelHolder);
    add_child(holder, Kind::Text, wn::kMilestoneLabelChild);
    bound() = t.box;
}

// A chunked file whose stored hashes are made to match the payloads they cover.
void rehash(Bytes& b) {
    size_t at = 8;
    while (at + 12 <= b.size()) {
        u32 length = 0;
        std::memcpy(&length, &b[at + 4], 4);
        if (length > b.size() - at - 12) return;
        const Bytes payload(b.begin() + long(at + 12), b.begin() + long(at + 12 + length));
        const u32 h = docwriter::fnv1(payload);
        std::memcpy(&b[at + 8], &h, 4);
        at += 12 + length;
        at = (at + 3) & ~size_t(3);
    }
}

using Record = std::vector<std::pair<std::string, docwriter::Value>>;
Bytes document(docwriter::Writer& w, const std::vector<Record>& records, bool as_map = false) {
    std::vector<docwriter::Value> nodes;
    for (const auto& r : records) nodes.push_back(docwriter::Writer::node(w.map_node(r)));
    if (as_map) {
        docwriter::Writer::Entries e;
        for (size_t i = 0; i < nodes.size(); i++) e.push_back({"r" + std::to_string(i), nodes[i]});
        w.set_root({{narrow(wn::kMilestoneListKey), docwriter::Writer::node(w.map_node(e))}});
    } else {
        w.set_root({{narrow(wn::kMilestoneListKey),
                     docwriter::Writer::array(w.array_node(docwriter::NODE, 0, nodes))}});
    }
    return w.file();
}

Record record(docwriter::Writer& w, const std::string& first, s32 required) {
    return {{narrow(wn::kMilestoneFirstKey), w.key_ref(first)},
            {narrow(wn::kMilestoneSecondKey), w.key_ref("picture")},
            {narrow(wn::kMilestoneCountKey), docwriter::Writer::s32(required)}};
}

// What broke, straight to the terminal (the driver silences the standard streams), then the abort
// the driver reports.
[[noreturn]] void finding(const char* what) {
    const std::string line = std::string("milestone list: ") + what + "\n";
    [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
    std::abort();
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<Bytes> seeds;
    {
        docwriter::Writer w;
        seeds.push_back(
            document(w, {record(w, "shot01_ms", 0), record(w, "shot02_ms", 1), record(w, "shot07_ms", -4)}));
    }
    {
        docwriter::Writer w;  // members missing or of other types
        seeds.push_back(document(w, {{{narrow(wn::kMilestoneFirstKey), docwriter::Writer::s32(5)}},
                                     {{narrow(wn::kMilestoneCountKey), w.key_ref("many")}},
                                     {{narrow(wn::kMilestoneSecondKey), docwriter::Writer::f64(2.5)},
                                      {narrow(wn::kMilestoneFirstKey), w.key_ref("_ms")}}}));
    }
    {
        docwriter::Writer w;  // the list is a map
        seeds.push_back(
            document(w, {record(w, "a01_ms", 0), record(w, "a02_ms", 0), record(w, "a03_ms", 0)}, true));
    }
    {
        docwriter::Writer w;  // one record too many
        seeds.push_back(document(w, {record(w, "b-1_ms", 0), record(w, "b 2_ms", 0), record(w, "b99_ms", 0),
                                     record(w, "zz_ms", 0)}));
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    set_up();
    Bytes bytes(data, data + size);
    rehash(bytes);
    std::ofstream(document_file(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

    const u32 list = storage(sizeof(List));
    WString name = text(u"milestones");
    f_000edf54(list, gaddr(&name), 0, gaddr(&bound()), StackArgs(sp(), {0x4321u}).sp);
    free_text(name);

    const List& l = ref<List>(list);
    if (l.base.vtable != gaddr(vt_MilestoneList) || l.owner != 0x4321 || l.ownerAgain != 0x4321)
        finding("the list's own words are not set");
    const u32 items = (l.items.end - l.items.begin) / sizeof(SharedSlot);
    if (items != 0 && items != u32(EXPECTED)) finding("item count is neither none nor the expected count");
    for (u32 a = l.items.begin; a != l.items.end; a += sizeof(SharedSlot)) {
        const u32 item = ref<SharedPtr>(a).obj;
        if (!item) finding("an item is missing");
        const Item& m = ref<Item>(item);
        if (m.base.base.vtable != gaddr(vt_MilestoneItem) || m.owner != list) finding("an item is not built");
        if (m.number != milestone_number(m.first, sp()))
            finding("an item's number is not its first string's");
        // A fresh profile has nothing unlocked.
        if (m.available != (m.required <= 0 ? 1 : 0)) finding("availability differs from the count");
        if (m.numbered.ptr.obj && str(ref<UiElement>(m.numbered.ptr.obj).name) != u"milestone_badge_" + [&] {
                const std::string n = std::to_string(m.number);
                return std::u16string(n.begin(), n.end());
            }())
            finding("the numbered element carries another number");
    }
    // The list's bound element holds the template (as the widget base left it), hidden.
    const SharedPtr children = list_of(bound().obj);
    for (u32 c = 0; c < count(children); c++)
        if (name_of(at(children, c)) == wn::kMilestoneTemplate &&
            ref<UiElement>(at(children, c)).visible != 0)
            finding("the template is shown");
    // The deleting destructor gives the items and the list back.
    f_000e2aa4(list, 0, 0, 0, sp());
}
