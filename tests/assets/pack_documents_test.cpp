// The stand-in pack's documents and package read back through the game's own readers: the text
// table document loaded into a text map and looked up by key, the empty step definition document,
// and the model viewer's material package. (The level documents: pack_levels_test.cpp.) Each file must also
// be the one the pack describes, so a stale or hand-edited pack fails here.
#include <string>

#include "../game/docs/doc_test_util.h"
#include "../game/docs/record_test_util.h"
#include "game/docs/text_table.h"
#include "pack_files.h"

namespace {

using ptest::sp;
namespace sa = standin_assets;
using Bytes = std::vector<uint8_t>;

class PackDocuments : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
};

// A text map loaded from a document file, answering lookups by key.
struct TextMap {
    TextHashMap m{};
    docs_test::Strings key;
    TextMap() { text_map_init(gaddr(&m)); }
    ~TextMap() { f_0038393c(gaddr(&m), 0, 0, 0, sp()); }
    void load(doctest::Document& d) { f_003840c0(gaddr(&m), d.addr(), 0, 0, sp()); }
    // The text of a key, or "<absent>".
    std::u16string get(const std::u16string& k) {
        const std::u16string before = u"<absent>";
        WString r{};
        f_00348210(gaddr(&r.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&r), gaddr(before.data()), gaddr(before.data() + before.size()), 0, sp());
        const u32 found = lo32(f_00383d94(gaddr(&m), key(k), gaddr(&r), 0, sp()));
        std::u16string out = found ? docs_test::wide(r) : before;
        f_00048dc4(gaddr(&r), 0, 0, 0, sp());
        return out;
    }
};

// UTF-16 of the UTF-8 the table's keys and texts are written in (the basic plane).
std::u16string wide(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        char16_t u = n == 1 ? c : n == 2 ? c & 0x1F : c & 0x0F;
        for (int k = 1; k < n && i + k < s.size(); k++) u = char16_t(u << 6 | (s[i + k] & 0x3F));
        out.push_back(u);
        i += size_t(n);
    }
    return out;
}

TEST_F(PackDocuments, TextTableAnswersEveryTextByItsKey) {
    // On disk the table lies in the locale's language folder, which the start-up mounts as "text".
    const Bytes file =
        packtest::pack_file(sa::narrow(assetnames::kTextFolder) + "/" + sa::narrow(assetnames::kTextFile));
    ASSERT_EQ(file, sa::text_document()) << "the pack's text table is not the one the writer describes";
    doctest::Document d;
    d.from(file);
    ASSERT_EQ(d.d.loaded, 1) << "the document loader refused the text table";
    TextMap map;
    map.load(d);
    EXPECT_EQ(map.m.element_count, u32(sa::texts().size()));
    for (const sa::TextEntry& e : sa::texts()) EXPECT_EQ(map.get(wide(e.key)), wide(e.text)) << e.key;
    // The notice screen's key is one of them, and an unknown key stays absent.
    EXPECT_NE(map.get(assetnames::kNoticeTextKey), u"<absent>");
    EXPECT_EQ(map.get(u"no_such_text"), u"<absent>");
}

TEST_F(PackDocuments, StepDocumentLoadsWithAnEmptyRoot) {
    for (const char16_t* name : {assetnames::kStepDefinitions}) {
        SCOPED_TRACE(sa::narrow(name));
        const Bytes file = packtest::pack_file(name);
        doctest::Document d;
        d.from(file);
        ASSERT_EQ(d.d.loaded, 1) << "the document loader refused it";
        DocCursor root = d.root();
        doctest::Access a;
        EXPECT_EQ(a.find(root, u"entries"), 0u) << "the stand-in's root holds nothing";
        // A damaged copy is refused, so the check above ran on a real load.
        Bytes damaged = file;
        damaged[damaged.size() - 1] ^= 0x5A;
        doctest::Document bad;
        bad.from(damaged);
        EXPECT_EQ(bad.d.loaded, 0);
    }
}

TEST_F(PackDocuments, MaterialPackageHoldsTheStandinMaterial) {
    const Bytes file = packtest::pack_file(sa::material_file());
    ASSERT_EQ(file, sa::material_package());
    cvtest::TempDir dir;
    rectest::Keys key;
    const sa::Material m = sa::material();
    char expected[160];
    std::snprintf(expected, sizeof expected, "%u %g %s Material\n", m.colour, double(m.shininess),
                  m.label.c_str());
    REC_CHILD(
        expected,
        [&] {
            SharedPtr pkg = rectest::load(dir, file);
            if (!pkg.obj) {
                std::printf("refused\n");
                return;
            }
            RecordHandle h{};
            f_00342608(gaddr(&h), pkg.obj, 0, 0, sp());
            WString label{};
            f_00340a20(gaddr(&label), gaddr(&h), key(u"label"), 0, sp());
            const std::u16string l = rectest::wide(label);
            f_00048dc4(gaddr(&label), 0, 0, 0, sp());
            const auto& rp = ref<RecordPackage>(pkg.obj);
            const std::u16string cls = rectest::wide(ref<RecordClass>(ref<u32>(rp.classes.begin)).name);
            std::printf("%u %g %s %s\n", lo32(f_003407fc(gaddr(&h), key(u"colour"), 0, 0, sp())),
                        double(asf(lo32(f_00340978(gaddr(&h), key(u"shininess"), 0, 0, sp())))),
                        std::string(l.begin(), l.end()).c_str(), std::string(cls.begin(), cls.end()).c_str());
            SharedPtr s{h.package, h.ctrl};
            shared_release(s, sp());
            shared_release(pkg, sp());
        },
        120);
}

}  // namespace
