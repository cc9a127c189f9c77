// Fuzz target of what an entity reads of its placement: the input gives the placement's name, its
// full name, property records and link records (UTF-16 texts cut at zero units; the first byte
// says how many records of each kind) and texts to ask for. The property test must answer 1 for
// exactly the (key, value) pairs listed, the key test for exactly the keys listed, the link test
// for at least one link; the persistent key is the placement's name. The model taken from the full
// name asks the level's registry for the part its cut gives and finds the node its other part
// names below the registry's scene (a handful of named nodes): the entity gets a model node
// exactly when that node exists, and the cut never leaves the name.
#include <cstdlib>
#include <string>
#include <vector>

#include "../game/camera/camera_test_util.h"
#include "../game/entities/entity_fixture.h"
#include "fuzz_target.h"

namespace {

// Which check failed, for a debugger on a replayed input (output is silenced while inputs run).
volatile int g_failed_check = 0;
[[noreturn]] void finding(int check) {
    g_failed_check = check;
    std::abort();
}

using enttest::sp;

constexpr u32 kPropertyList = 208, kLinkList = 272, kFullName = 32;

u32 g_model_node = 0;
uint64_t model_node_set(u32, u32 node, u32, u32, u32) {
    g_model_node = node;
    return ret(0);
}

struct Fixture {
    enttest::TestWorld world;
    u32 entity = 0, registry = 0;
    ktest::FakeObject level{"level"};
    std::u16string asked;
    std::vector<std::u16string> names = {u"registry", u"rock", u"crate", u"b", u"@", u"rock@b"};
};

Fixture& fixture() {
    static Fixture* f = nullptr;
    if (f) return *f;
    camtest::ensure_environment();
    f = new Fixture;
    f->entity = f->world.built();
    f->world.test_slots(f->entity);
    ptr<u32>(ref<Entity>(f->entity).vtable)[EntitySlot::ModelNodeSet] =
        ktest::stub_of("placement_fuzz_model_node", model_node_set);
    f->registry = camtest::group(f->names[0]);
    for (size_t i = 1; i < f->names.size(); i++) {
        const u32 child = i % 2 ? camtest::group(f->names[i]) : camtest::node(f->names[i]);
        camtest::add(f->registry, child);
    }
    f->level.hook = [](u32 slot, u32 a, u32, u32, u32) -> u64 {
        if (slot != 11) return 0;
        const WString& s = ref<WString>(a);
        f->asked.assign(ptr<char16_t>(s.begin), wstring_length(s));
        return f->registry;
    };
    f->world.game().levelMode.ptr.obj = f->level.addr();
    return *f;
}

std::u16string text_at(u32 addr) {
    const WString& s = ref<WString>(addr);
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}

// The two parts of a full name: the node's name and the part the registry is asked for.
std::pair<std::u16string, std::u16string> cut(const std::u16string& n) {
    const size_t at = n.find(u'@');
    size_t start = 4, count = 2;
    if (at != std::u16string::npos) start = at + 5, count = at + 3;
    const std::u16string node = start < n.size() ? n.substr(start) : u"";
    const std::u16string asked = n.empty() ? u"" : n.substr(1, std::min(count, n.size() - 1));
    return {node, asked};
}

std::vector<uint8_t> input(uint8_t counts, const std::u16string& texts) {
    std::vector<uint8_t> out{counts};
    for (char16_t c : texts) out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using namespace std::string_literals;
    return {
        input(0x12, u"crate_7\0ab@crock\0locked\0yes\0colour\0red\0opened\0door_b\0locked\0no"s),
        input(0x00, u"\0\0"s),
        input(0x21, u"lamp\0xrocky\0k\0v\0on\0a\0on\0b\0k"s),
        input(0x07, u"n\0@\0a\0\0a\0\0\0\0x\0y\0z\0w\0q\0r"s),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    Fixture& f = fixture();
    ktest::clear_calls();
    if (size == 0) return;
    const u32 props = data[0] & 7, links = (data[0] >> 3) & 7;
    std::vector<std::u16string> texts(1);
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0)
            texts.emplace_back();
        else
            texts.back() += c;
    }
    auto take = [&](size_t i) { return i < texts.size() ? texts[i] : std::u16string(); };

    enttest::Placement p;
    p.name(take(0).c_str());
    std::memcpy(p.block + kFullName, ptr<void>(p.text(take(1).c_str())), sizeof(WString));
    // Records keep their texts in the placement: the list copies them.
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    size_t next = 2;
    for (u32 i = 0; i < props; i++, next += 2) pairs.emplace_back(take(next), take(next + 1));
    std::vector<std::tuple<const char16_t*, const char16_t*, s32>> rows;
    for (const auto& kv : pairs) rows.emplace_back(kv.first.c_str(), kv.second.c_str(), 0);
    p.list(kPropertyList, rows);
    std::vector<std::pair<std::u16string, std::u16string>> link_pairs;
    for (u32 i = 0; i < links; i++, next += 2) link_pairs.emplace_back(take(next), take(next + 1));
    // The link list would replace the property records of `list`: it is made on a second placement
    // and its vector copied over.
    enttest::Placement link_side;
    std::vector<std::tuple<const char16_t*, const char16_t*, s32>> link_rows;
    for (const auto& kv : link_pairs) link_rows.emplace_back(kv.first.c_str(), kv.second.c_str(), s32(next));
    link_side.list(kLinkList, link_rows);
    std::memcpy(p.block + kLinkList, link_side.block + kLinkList, sizeof(ObjectVector));

    const u32 e = f.entity;
    const SharedPtr none = ref<Entity>(e).placement.ptr;
    ref<Entity>(e).placement.ptr.obj = p.addr();

    if (text_at(lo32(f_0017fa34(e, 1, 0, 0, sp()))) != take(0)) finding(1);
    if ((lo32(f_00178328(e, 0, 0, 0, sp())) != 0) != (links > 0)) finding(2);

    // Every listed pair, every key with every value, and the texts left over as probes.
    std::vector<std::u16string> keys, values;
    for (const auto& kv : pairs) keys.push_back(kv.first), values.push_back(kv.second);
    for (size_t i = next; i < texts.size() && i < next + 8; i++) keys.push_back(texts[i]), values.push_back(texts[i]);
    for (const auto& k : keys) {
        bool listed_key = false;
        for (const auto& kv : pairs) listed_key |= kv.first == k;
        cu::LocalText kt(k.c_str(), sp());
        if ((lo32(f_0017b764(e, kt.addr(), 0, 0, sp())) != 0) != listed_key) finding(3);
        for (const auto& v : values) {
            bool listed = false;
            for (const auto& kv : pairs) listed |= kv.first == k && kv.second == v;
            cu::LocalText vt(v.c_str(), sp());
            if ((lo32(f_0017c7a8(e, kt.addr(), vt.addr(), 0, sp())) != 0) != listed) finding(4);
        }
    }

    // The model from the full name.
    const auto [node_name, asked] = cut(take(1));
    f.asked = u"(not asked)";
    g_model_node = 0;
    f_00180874(e, 0, 0, 0, sp());
    if (f.asked != asked) finding(5);
    bool exists = false;
    for (const auto& n : f.names) exists |= !node_name.empty() && n == node_name;
    if ((g_model_node != 0) != exists) finding(6);

    ref<Entity>(e).placement.ptr = none;
}
