// The stand-in pack's fonts and sounds: each font file opened by the game's font registry (the
// collection with both its faces) and drawing every letter of every language's texts, and the
// sound bank's records, whose every variant names a
// sample file of the pack that the game's AIFF reader accepts with the pack's rate and length.
#include <string>

#include "../game/text/text_test_util.h"
#include "game/shell/app_frame.h"
#include "pack_files.h"
#include "text_tables.h"

namespace {

using ttest::sp;
namespace sa = standin_assets;

std::string font_path(const std::string& name) { return sa::narrow(assetnames::kFontDir) + "/" + name; }

TEST(PackFonts, EveryFontOpensWithItsFaces) {
    const struct {
        std::string file;
        u32 faces;
    } cases[] = {{"standin_sans.ttf", 1}, {"standin_sans.ttc", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ttest::Bytes bytes = packtest::pack_file(font_path(c.file));
        ttest::Registry g;
        EXPECT_EQ(g.load(bytes), c.faces);
        for (const auto& d : g.list()) EXPECT_EQ(ttest::name_of(d.family), u"DejaVu Sans");
    }
}

// The first frame hands the UI document load the base directory of its fonts: each font file the
// document names is joined to it with one "/" and must resolve to a file of the pack.
TEST(PackFonts, FontFilesResolveUnderTheDirectoryGivenToTheUiDocumentLoad) {
    for (const std::string& file : sa::font_files()) {
        const std::string joined = sa::narrow(kUiFontDirectory) + "/" + file;
        EXPECT_FALSE(cvtest::read_text(packtest::pack_path(joined)).empty()) << joined;
    }
}

// Every language's texts are written in letters the pack's fonts draw: each character of each text
// of each language's table has a glyph in every face of the pack's font files (FreeType reads
// them).
TEST(PackFonts, EveryLanguagesTextsAreInLettersTheFontsDraw) {
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    std::vector<ttest::Bytes> files;
    std::vector<FT_Face> faces;
    for (const std::string& file : sa::font_files()) files.push_back(packtest::pack_file(font_path(file)));
    for (const ttest::Bytes& b : files)
        for (FT_Long i = 0;; i++) {
            FT_Face f = nullptr;
            if (FT_New_Memory_Face(lib, b.data(), FT_Long(b.size()), i, &f) != 0) break;
            faces.push_back(f);
            if (i + 1 >= f->num_faces) break;
        }
    ASSERT_EQ(faces.size(), 3u) << "the font file and the collection's two faces";
    for (const profilekeys::Language& l : profilekeys::kLanguages)
        for (const sa::TextEntry& e : sa::texts(l)) {
            const std::u16string text = texttables::wide(e.text);
            for (char16_t c : text)
                for (FT_Face f : faces)
                    EXPECT_NE(FT_Get_Char_Index(f, FT_ULong(c)), 0u)
                        << sa::narrow(l.key) << " " << e.key << ": U+" << std::hex << unsigned(c)
                        << " has no glyph in " << f->family_name << " " << f->style_name;
        }
    for (FT_Face f : faces) FT_Done_Face(f);
    FT_Done_FreeType(lib);
}

// A reader of the bank's records, independent of the game's: {name, follow-up, variants}.
struct BankRecord {
    std::string name, follow_up;
    int32_t type = 0, mode = 0;
    std::vector<std::string> variants;
};
bool read_bank(const std::vector<uint8_t>& b, std::vector<BankRecord>& out) {
    size_t at = 0;
    auto word = [&](uint32_t& v) {
        if (b.size() - at < 4) return false;
        v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
            uint32_t(b[at + 3]) << 24;
        at += 4;
        return true;
    };
    auto text = [&](std::string& s) {
        uint32_t n;
        if (!word(n) || n == 0 || b.size() - at < n || b[at + n - 1] != 0) return false;
        s.assign(b.begin() + long(at), b.begin() + long(at + n - 1));
        at += n;
        return true;
    };
    while (at < b.size()) {
        BankRecord r;
        uint32_t type, mode, value, range, count;
        if (!text(r.name) || !text(r.follow_up) || !word(type) || !word(mode) || !word(value) ||
            !word(range) || !word(count))
            return false;
        r.type = int32_t(type);
        r.mode = int32_t(mode);
        for (uint32_t i = 0; i < count; i++) {
            std::string v;
            if (!text(v)) return false;
            r.variants.push_back(v);
        }
        out.push_back(r);
    }
    return true;
}

TEST(PackSounds, BankNamesTheStartupAndMenuSoundsAndEveryVariantIsAPlayableSample) {
    ftest::ensure_environment();
    std::vector<BankRecord> bank;
    ASSERT_TRUE(read_bank(packtest::pack_file(std::string(sound::kBankFileName)), bank));
    // The start-up's sounds first, then the played level's, then the front-end menu's music and
    // touch sounds.
    const std::vector<soundbank::Sound> described = sa::sounds();
    for (size_t i = 0; i < std::size(standin_level::LEVEL_SOUNDS); i++) {
        const size_t at = std::size(assetnames::kSoundNames) + i;
        ASSERT_LT(at, bank.size());
        EXPECT_EQ(bank[at].name, standin_level::LEVEL_SOUNDS[i]) << "the level's emitter asks for it by name";
    }
    ASSERT_EQ(bank.size(), described.size());
    ASSERT_GT(bank.size(), std::size(assetnames::kSoundNames));
    for (size_t i = 0; i < bank.size(); i++) {
        SCOPED_TRACE(bank[i].name);
        if (i < std::size(assetnames::kSoundNames))
            EXPECT_EQ(bank[i].name, sa::narrow(assetnames::kSoundNames[i]))
                << "the start-up asks for it by name";
        EXPECT_EQ(bank[i].name, described[i].name);
        EXPECT_EQ(bank[i].follow_up, "");
        ASSERT_FALSE(bank[i].variants.empty());
        for (const std::string& v : bank[i].variants) {
            SCOPED_TRACE(v);
            const std::vector<uint8_t> sample = packtest::pack_file(sa::sample_path(v));
            ASSERT_GT(sample.size(), 54u);
            float rate = 0;
            u32 frames = 0, channels = 0, bits = 0;
            const s32 first =
                s32(lo32(f_002b4f08(gaddr(sample.data()), u32(sample.size()), gaddr(&rate), gaddr(&frames),
                                    StackArgs(sp(), {gaddr(&channels), gaddr(&bits)}).sp)));
            EXPECT_EQ(first, 54) << "the sample data follows the standard header";
            // The music at its own rate, a piece of a minute or more; every other sound a tone.
            const standin_music::Piece* piece = sa::piece_of(bank[i].name);
            EXPECT_EQ(rate, float(piece ? standin_music::kRate : sa::SAMPLE_RATE));
            if (piece) EXPECT_GT(double(frames) / rate, 60.0);
            EXPECT_EQ(channels, 1u);
            EXPECT_EQ(bits, 16u);
            EXPECT_EQ(size_t(frames) * 2, sample.size() - 54) << "the header's frame count covers the data";
        }
    }
}

// The sounds the game asks for by name beyond the start-up's are in the bank, music among them: the
// front end's music and every level's theme (the level registry names them), the options page's
// arrows (a slider's press and release, a choice's release) and the music volume's preview.
TEST(PackSounds, TheBankHoldsTheMusicAndTheOptionsPagesSounds) {
    std::vector<BankRecord> bank;
    ASSERT_TRUE(read_bank(packtest::pack_file(std::string(sound::kBankFileName)), bank));
    std::vector<std::string> wanted = {standin_menu::kMusicTrack};
    for (const leveldocs::Level& l : leveldocs::standin_levels()) wanted.push_back(l.texts[7]);
    const size_t music = wanted.size();
    for (const char16_t* name :
         {OptionPanelNames::kPairFirstPress, OptionPanelNames::kPairFirstRelease, OptionPanelNames::kPairSecondPress,
          OptionPanelNames::kPairSecondRelease, OptionPanelNames::kChoiceFirstRelease,
          OptionPanelNames::kChoiceSecondRelease, OptionPanelNames::kVolumePreviewSound})
        wanted.push_back(sa::narrow(name));
    for (size_t i = 0; i < wanted.size(); i++) {
        SCOPED_TRACE(wanted[i]);
        const auto in_bank = std::find_if(bank.begin(), bank.end(),
                                          [&](const BankRecord& b) { return b.name == wanted[i]; });
        ASSERT_NE(in_bank, bank.end());
        EXPECT_EQ(sa::piece_of(wanted[i]) != nullptr, i < music) << "music, and only the music, is a piece";
    }
}

}  // namespace
