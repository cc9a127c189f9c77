// Texts of the UI resource document: its member keys, the element kind names, the blend names and
// the keywords of the alignment and case members. Declared once for the loader and for the writer
// of the stand-in asset pack. Plain constants only, so that host tools can include this header
// without the guest toolkit.
#pragma once

namespace uidoc {

// Root lists.
inline constexpr char16_t kFonts[] = u"fonts";
inline constexpr char16_t kStyles[] = u"styles";
inline constexpr char16_t kColours[] = u"colours";
inline constexpr char16_t kLayouts[] = u"layouts";

// Font entries.
inline constexpr char16_t kSize[] = u"size";
inline constexpr char16_t kFile[] = u"file";
inline constexpr char16_t kSpecification[] = u"spec";

// Style entries (also kName, kColour, kCase).
inline constexpr char16_t kName[] = u"name";
inline constexpr char16_t kColour[] = u"colour";
inline constexpr char16_t kShadow[] = u"shadow";
inline constexpr char16_t kShadowColour[] = u"shadowColour";
inline constexpr char16_t kShadowOffset[] = u"shadowOffset";
inline constexpr char16_t kCase[] = u"case";
inline constexpr char16_t kFontIndex[] = u"font";
inline constexpr char16_t kLinkedFont[] = u"linkedFont";

// Colour entries (kName and):
inline constexpr char16_t kValue[] = u"value";

// Layout entries (kName and):
inline constexpr char16_t kItems[] = u"items";

// Items (kName, kValue, kCase and):
inline constexpr char16_t kType[] = u"type";
inline constexpr char16_t kVisible[] = u"visible";
inline constexpr char16_t kColourName[] = u"colourName";
inline constexpr char16_t kPoints[] = u"points";
inline constexpr char16_t kImage[] = u"image";
inline constexpr char16_t kBlend[] = u"blend";
inline constexpr char16_t kWidth[] = u"width";
inline constexpr char16_t kHeight[] = u"height";
inline constexpr char16_t kLayout[] = u"layout";
inline constexpr char16_t kStyle[] = u"style";
inline constexpr char16_t kAlign[] = u"align";
inline constexpr char16_t kScroll[] = u"scroll";
inline constexpr char16_t kTextKey[] = u"textKey";

// Points.
inline constexpr char16_t kOffsetX[] = u"x";
inline constexpr char16_t kOffsetY[] = u"y";
inline constexpr char16_t kAnchorX[] = u"ax";
inline constexpr char16_t kAnchorY[] = u"ay";

// Element kinds, in the order the loader tries them (two names for texts and for text keys).
inline constexpr char16_t kKindSprite[] = u"sprite";
inline constexpr char16_t kKindImage[] = u"image";
inline constexpr char16_t kKindContainer[] = u"container";
inline constexpr char16_t kKindPlain[] = u"plain";
inline constexpr char16_t kKindRect[] = u"rect";
inline constexpr char16_t kKindText[] = u"text";
inline constexpr char16_t kKindLabel[] = u"label";
inline constexpr char16_t kKindTextKey[] = u"textKey";
inline constexpr char16_t kKindLocalised[] = u"localised";
inline constexpr char16_t kKindArea[] = u"area";

// Blend names and their 2D renderer codes (any other text keeps 64).
inline constexpr char16_t kBlendAlpha[] = u"alpha";
inline constexpr char16_t kBlendAdditive[] = u"additive";
inline constexpr char16_t kBlendAdd[] = u"add";
inline constexpr int kBlendAlphaCode = 64, kBlendAdditiveCode = 65, kBlendAddCode = 69;

// Alignment keywords (searched in the item's alignment text): horizontal centre 1, right 2, else
// left 0; vertical centre 2, baseline 3, bottom 1, else top 0.
inline constexpr char16_t kAlignCentre[] = u"centre";
inline constexpr char16_t kAlignRight[] = u"right";
inline constexpr char16_t kAlignMiddle[] = u"middle";
inline constexpr char16_t kAlignBaseline[] = u"baseline";
inline constexpr char16_t kAlignBottom[] = u"bottom";

// Case keywords: upper 2, lower 3, none 1, else 0 (the style's case).
inline constexpr char16_t kCaseUpper[] = u"upper";
inline constexpr char16_t kCaseLower[] = u"lower";
inline constexpr char16_t kCaseNone[] = u"none";

}  // namespace uidoc
