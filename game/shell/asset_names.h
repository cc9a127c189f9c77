// Names of the files, folders and keys that the game's start-up and its first states read from the
// asset root, declared once for the code that reads them and for the stand-in asset pack's writer.
// Plain constants only, so that host tools can include this header without the guest toolkit.
#pragma once

namespace assetnames {

// The roots the start-up mounts: the first at the base folder, every other one at the base
// folder's data folder (so "ui/elements" is the file data/elements).
inline constexpr char16_t kStartupRootNames[8][10] = {u"root",   u"data",   u"models", u"textures",
                                                      u"sounds", u"levels", u"ui",     u"fonts"};
inline constexpr char16_t kStartupDataSuffix[] = u"data/";

// The folders the resource registry puts in front of the names it is given: models under the
// first; images under the second or, when not there, under the third.
inline constexpr char16_t kRegistryModelDirectory[] = u"models/";
inline constexpr char16_t kRegistryImageDirectory[] = u"images/";
inline constexpr char16_t kRegistryImageFallbackDirectory[] = u"textures/";

// Documents the start-up reads: the level registry and the text table.
inline constexpr char16_t kLevelRegistryDocument[] = u"data/levels.doc";
inline constexpr char16_t kTextDocument[] = u"text/strings.doc";
// The folder that holds the text table on disk: the language folder the platform's locale (en_US)
// selects, which the start-up mounts as the "text" root of the path above.
inline constexpr char16_t kTextFolder[] = u"text_en";
inline constexpr char16_t kTextFile[] = u"strings.doc";
// The step definitions of the screen layer, read by the start-up loader.
inline constexpr char16_t kStepDefinitions[] = u"data/steps.doc";
// The sounds the start-up loader hands to the sound manager by name.
inline constexpr char16_t kSoundNames[6][16] = {u"ui_click", u"ui_back",   u"ui_confirm",
                                                u"pickup",   u"door_open", u"footstep"};

// The notice screen: its layout model and the text-table key of its text.
inline constexpr char16_t kNoticeLayoutFile[] = u"notice.m3g";
inline constexpr char16_t kNoticeTextKey[] = u"notice_text";

// The model viewer's folders and the name parts that select its files.
inline constexpr char16_t kModelDir[] = u"models";
inline constexpr char16_t kMaterialDir[] = u"materials";
inline constexpr char16_t kModelTest[] = u".m3g";     // a model file name contains it
inline constexpr char16_t kMaterialTest[] = u".rpk";  // a material file name contains it

// The UI resource document the first frame loads, and the layouts the splash panels fetch from it.
inline constexpr char16_t kUiDocument[] = u"ui/elements";
inline constexpr char16_t kSplashLogoLayout[] = u"SplashLogo";
inline constexpr char16_t kSplashStudioLayout[] = u"SplashStudio";
inline constexpr char16_t kSplashNoticeLayout[] = u"SplashNotice";

// Files of the stand-in pack that no translated code opens yet: the splash screen's image and the
// fonts folder. (The sound bank's names are the sound table's: game/audio/sound/sound_bank_names.h.)
inline constexpr char16_t kSplashImageFile[] = u"images/splash.m3g";
inline constexpr char16_t kFontDir[] = u"fonts";

}  // namespace assetnames
