// The stand-in pack's documents and package read back through the game's own readers: each
// language's text table loaded into a text map and looked up by key (every language with texts of
// its own), the empty step definition document,
// and the model viewer's material package. (The level documents: pack_levels_test.cpp.) Each file must also
// be the one the pack describes, so a stale or hand-edited pack fails here.
#include <algorithm>
#include <iterator>
#include <string>

#include "../game/docs/doc_test_util.h"
#include "../game/docs/record_test_util.h"
#include "pack_files.h"
#include "text_tables.h"

namespace {

using ptest::sp;
namespace sa = standin_assets;
using Bytes = std::vector<uint8_t>;

class PackDocuments : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
};

// Every language the options page offers has its table in its own folder (English in the
// locale's default one, which the start-up mounts as "text"): each is the one the writer describes
// for the language and answers each of its texts by key.
TEST_F(PackDocuments, EachLanguagesTextTableAnswersEveryTextByItsKey) {
    EXPECT_EQ(sa::text_folder(profilekeys::kLanguages[0]), sa::narrow(assetnames::kTextFolder));
    for (const profilekeys::Language& l : profilekeys::kLanguages) {
        SCOPED_TRACE(sa::narrow(l.key));
        ASSERT_EQ(packtest::pack_file(texttables::table_file(l)), sa::text_document(l))
            << "the pack's text table is not the one the writer describes";
        texttables::Table t(l);
        EXPECT_EQ(t.map.m.element_count, u32(sa::texts(l).size()));
        for (const sa::TextEntry& e : sa::texts(l))
            EXPECT_EQ(t.map.get(texttables::wide(e.key)), texttables::wide(e.text)) << e.key;
        // The notice screen's key is one of them, and an unknown key stays absent.
        EXPECT_NE(t.map.get(assetnames::kNoticeTextKey), u"<absent>");
        EXPECT_EQ(t.map.get(u"no_such_text"), u"<absent>");
    }
}

// Each language has its own texts: every text of the pack but the languages' own names (which the
// options page shows as they are in every language) has its translation into each language, none
// empty, and no two languages' tables are the same.
TEST(PackTexts, EachLanguageHasItsOwnTexts) {
    namespace tr = standin_translations;
    std::vector<std::string> names;
    for (const profilekeys::Language& l : profilekeys::kLanguages) names.push_back(sa::utf8(l.label));
    for (const sa::TextEntry& e : sa::texts()) {
        if (std::find(names.begin(), names.end(), e.key) != names.end()) continue;
        const tr::Translation* t = tr::translation_of(e.text);
        EXPECT_TRUE(t) << e.key << " \"" << e.text << "\" has no translation";
        if (t)
            for (const char* text : t->texts) EXPECT_GT(std::string(text).size(), 0u) << e.key;
    }
    for (size_t i = 1; i < std::size(profilekeys::kLanguages); i++)
        EXPECT_GE(tr::column_of(sa::narrow(profilekeys::kLanguages[i].key)), 0)
            << sa::narrow(profilekeys::kLanguages[i].key) << " has no column of translations";
    for (const profilekeys::Language& a : profilekeys::kLanguages)
        for (const profilekeys::Language& b : profilekeys::kLanguages)
            if (&a < &b)
                EXPECT_NE(sa::text_document(a), sa::text_document(b))
                    << sa::narrow(a.key) << " " << sa::narrow(b.key);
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
