// Fuzz target of the inventory's save data reader: the input, its chunk hashes made right, is
// loaded as a save document and the inventory read from its root; the stacks must stay within the limits the
// reader keeps. Seeds: save data written by the inventory itself, and one with unknown names and counts out
// of range. Item names stay away from the types whose rules read the tuning record.
#include "../game/gamedata/inventory_test_util.h"
#include "fuzz_target.h"

using namespace invtest;

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    gdtest::environment();
    std::vector<std::vector<uint8_t>> seeds;
    {
        doctest::Document d;
        d.empty();
        DocCursor root = d.root();
        TestInventory t;
        t.inv.money = 4321;
        t.inv.countedTotal = 3;
        for (s32 type : {0, 2, 4, 6, 15, 16, 18}) t.add(type, 1, 1);
        f_0009c0b0(t.addr(), gaddr(&root), 0, 0, sp());
        seeds.push_back(doctest::save(d.addr()));
    }
    {
        namespace dw = docwriter;
        dw::Writer w;
        const uint16_t st = w.struct_type("ItemStack", {{"item", dw::KEY}, {"count", dw::S32}});
        std::vector<dw::Value> el;
        for (const auto& [name, count] : std::vector<std::pair<std::string, int>>{
                 {"pistol", 0}, {"blaster", 3}, {"", 1}, {"torch", 99}, {"relic", -4}, {"none", 1}})
            el.push_back(w.inline_struct(st, {w.key_ref(name), dw::Writer::s32(count)}));
        w.set_root({{"money", dw::Writer::s32(-5)},
                    {"counted", dw::Writer::u8(2)},
                    {"stacks", dw::Writer::node(w.array_node(dw::STRUCT, st, el))}});
        seeds.push_back(w.file());
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    gdtest::environment();
    doctest::Document d;
    d.from(gdtest::rehashed(std::vector<uint8_t>(data, data + size)));
    DocCursor root = d.root();
    TestInventory t;
    f_0009c9d8(t.addr(), gaddr(&root), 0, 0, sp());
    if (t.count() > INVENTORY_MAX_STACKS) std::abort();
    for (u32 i = 0; i < t.count(); i++)
        if (t.at(i).count < 0 || t.at(i).count > t.at(i).capacity || t.at(i).type == Item::None) std::abort();
}
