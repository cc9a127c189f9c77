// Fuzz target of the record package loader: a package given as bytes is loaded through the
// chunk-file loader and, when it loads, read through field by field. Seeds are valid packages
// from the package writer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/core/heap.h"
#include "game/docs/record_types.h"
#include "game/system/text/wstring.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"
#include "tools/record_package_writer.h"

namespace {

// Gives the start for the emulated calls' stack: 256 bytes below the end of the static buffer,
// rounded down to a multiple of 16. The buffer is shared, so every call returns the same address
// and two runs must not overlap in time.
u32 stack_pointer() {
    alignas(16) static uint8_t stack[256 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

// Each step is guarded by the global it tests, so calling this for every input repeats no set-up
// that is already done.
void ensure_environment() {
    if (!g_base) cvtest::load_standin();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, stack_pointer());
}

// A guest WString over a host text (not owned).
struct Key {
    std::u16string text;
    WString s{};
    explicit Key(const char16_t* t) : text(t) {}
    // Points the string at the text where it is now (a short text moves with its Key).
    u32 addr() {
        const u32 b = gaddr(text.data());
        // Begin, end of text and end of storage, in bytes at 2 per character: "id" at b ends at b
        // + 4, and its storage at b + 6 counts the terminator.
        s = {b, b + 2 * u32(text.size()), b + 2 * u32(text.size()) + 2, {0, 0}};
        return gaddr(&s);
    }
};

// Passes the handle's package and control pair on for release. The handle keeps its old values, so
// it may be released only once.
void release_handle(RecordHandle& h, u32 sp) {
    SharedPtr s{h.package, h.ctrl};
    shared_release(s, sp);
}

// Asks every instance for all eight keys through each reader, whatever kind the field has or
// whether it exists, so mismatched and absent fields are exercised too.
void read_through(u32 package, u32 sp) {
    static std::vector<Key>* keys = nullptr;
    if (!keys) {
        keys = new std::vector<Key>();
        for (const char16_t* k : {u"id", u"count", u"value", u"weight", u"name", u"next", u"flag", u"items"})
            keys->emplace_back(k);
    }
    const auto& p = ref<RecordPackage>(package);
    for (u32 i = p.instances.begin; i != p.instances.end; i += 4) {
        RecordHandle h{};
        f_00342608(gaddr(&h), package, 0, 0, sp);
        // The call above is given only the package; the instance is chosen here, from a list of
        // 4-byte entries.
        h.instance = ref<u32>(i);
        for (Key& k : *keys) {
            f_003407fc(gaddr(&h), k.addr(), 0, 0, sp);
            f_003407bc(gaddr(&h), k.addr(), 0, 0, sp);
            f_00340864(gaddr(&h), k.addr(), 0, 0, sp);
            f_003408cc(gaddr(&h), k.addr(), 0, 0, sp);
            f_00340978(gaddr(&h), k.addr(), 0, 0, sp);
            WString text{};
            f_00340a20(gaddr(&text), gaddr(&h), k.addr(), 0, sp);
            f_00048dc4(gaddr(&text), 0, 0, 0, sp);
            RecordArrayView v{};
            f_0034065c(gaddr(&v), gaddr(&h), 1, k.addr(), StackArgs(sp, {0, 0}).sp);
            if (v.data) {
                const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
                // The block starts one word before the data, and that word holds the data's length
                // in bytes: a length of 8 frees 12 bytes from data - 4.
                vcall(allocator, 4, v.data - 4, ref<u32>(v.data - 4) + 4, 0, sp);
            }
            RecVector refs{};
            f_00342c14(gaddr(&refs), gaddr(&h), k.addr(), 0, sp);
            // Each element is a handle of its own and has to be released before the storage that
            // holds it is freed.
            for (u32 e = refs.begin; e != refs.end; e += sizeof(RecordHandle))
                release_handle(ref<RecordHandle>(e), sp);
            if (refs.begin) f_0027e660(refs.begin, 0, 0, 0, sp);
        }
        release_handle(h, sp);
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using namespace recpack;
    std::vector<std::vector<uint8_t>> seeds;
    Package small;
    small.classes.push_back(
        {0,
         0,
         "Item",
         12,
         {{"id", KIND_VALUE, T_U32, 0}, {"weight", KIND_VALUE, T_F32, 4}, {"items", KIND_REFS, 0, 4}}});
    small.classes.push_back({9, 3, "", 4, {{"value", KIND_VALUE, T_S32, 0}}});
    small.layouts.push_back(
        {1, 12, {{"flag", KIND_VALUE, T_BOOL, 8}}, {{0}, {6, 0, KIND_VALUE, T_S32}, {1}}});
    Instance a{1, 1, {}}, b{2, 0, {}};
    a.data.u32(0, 1);
    // Array offsets count from the end of the fixed part: offset 0 in this 12-byte record puts the
    // two references at 12 and 16.
    a.data.array(4, 0, 2);
    a.data.u32(12, 2);
    a.data.u32(16, 1);
    b.data.s32(0, -3);
    small.instances = {a, b};
    small.roots = {{"root", 1}};
    seeds.push_back(write(small));

    Package arrays;
    arrays.classes.push_back({0,
                              0,
                              "Bag",
                              24,
                              {{"count", KIND_VALUE, T_U16, 0},
                               {"name", KIND_VALUE, T_STRING, 4},
                               {"value", KIND_VALUES, T_F32, 8},
                               {"next", KIND_RECORDS, 8, 16}}});
    Instance bag{1, 0, {}};
    bag.data.u16(0, 3);
    bag.data.u32(4, arrays.str("bag"));
    bag.data.array(8, 0, 2);
    bag.data.f32(24, 1.0f);
    bag.data.f32(28, 2.0f);
    // Offset 8 skips the two floats at 24 and 28, so these elements begin at 24 + 8 = 32.
    bag.data.array(16, 8, 2);
    bag.data.u32(32 + 12, 7);
    arrays.instances = {bag};
    // The same root name is listed twice on purpose, to seed the duplicate case.
    arrays.roots = {{"bag", 1}, {"bag", 1}};
    seeds.push_back(write(arrays));

    // An empty package, for which the instance loop has nothing to visit.
    seeds.push_back(write(Package{}));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    const u32 sp = stack_pointer();
    // The bytes as a chunk file, read from a memory stream by the top-level parse of the
    // chunk-file loader (opening by path needs the platform's file streams).
    u32 view[4] = {0, 0, 0, 0};
    f_003529ac(gaddr(view), gaddr(data), u32(size), 0, sp);
    // The stream pair has no control block because view lives in this frame; view and data must
    // stay in place while the loader reads.
    SharedPtr stream{gaddr(view), 0}, root{0, 0}, package{0, 0};
    f_0034d04c(gaddr(&root), gaddr(&stream), 0, 0, sp);
    if (root.obj) f_00343394(gaddr(&package), gaddr(&root), 0, 0, sp);
    if (package.obj) read_through(package.obj, sp);
    // Released in reverse order of making, also when loading stopped early and left a pair at
    // zero.
    shared_release(package, sp);
    shared_release(root, sp);
}
