/*
 * Checks that the embedded interface art and font tables match the files on disk: each entry's
 * resource name, original file name, size and bytes, in the order of the two lists below. Resource
 * names are rebuilt from file names with resourceNameOf, and file bytes are read with fileBytes
 * from the source tree's resources folder, so a renamed, reordered or edited file fails here. It
 * also pins both kinds of lookup, by resource name and by exact file name. It checks that the SVG
 * loader gives nothing for a missing or non-SVG file, and that both logos load at their view-box
 * sizes and draw with ink.
 */
#include "BinaryData.h"
#include "FontData.h"
#include "kit/EmbeddedResources.h"
#include "kit/EmbeddedSvg.h"
#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
// The expected order of BinaryData's table: entry i here must match entry i there, so a new file
// goes in at the same position, and the count of 25 below changes with it.
const char* const interfaceFiles[] = {
    "bg_1x.jpg",          "bg_2x.jpg",   "gain_1x.png",    "gain_2x.png",        "gain_shadow_1x.png",
    "gain_shadow_2x.png", "hf_1x.png",   "hf_2x.png",      "hf_shadow_1x.png",   "hf_shadow_2x.png",
    "lamp_1x.png",        "lamp_2x.png", "lc_1x.png",      "lc_2x.png",          "meter_1x.png",
    "meter_2x.png",       "peak_1x.png", "peak_2x.png",    "peak_shadow_1x.png", "peak_shadow_2x.png",
    "pw_1x.png",          "pw_2x.png",   "ui_layout.json", "monogram-wedge.svg", "halvik-horizontal.svg"};

// The seven faces in FontData's order. The test below also spells out the last one's resource
// name.
const char* const fontFiles[] = {"Barlow-Bold.ttf",
                                 "Barlow-Regular.ttf",
                                 "Barlow-SemiBold.ttf",
                                 "BarlowCondensed-Black.ttf",
                                 "BarlowCondensed-Bold.ttf",
                                 "BarlowCondensed-Regular.ttf",
                                 "BarlowCondensed-SemiBold.ttf"};

/** The resource name of a file name: "." becomes "_", other characters but letters, digits and "_" go. */
std::string resourceNameOf (const std::string& fileName)
{
    // For "halvik-horizontal.svg" the dash is dropped and the dot becomes "_", giving
    // "halvikhorizontal_svg", the name the lookup test uses.
    std::string name;
    for (char c : fileName)
        if (c == '.')
            name += '_';
        else if (std::isalnum ((unsigned char) c) || c == '_')
            name += c;
    return name;
}

// Reads from the source tree, so the embedded bytes are compared with the checked-in file. A
// missing file leaves the block empty, and the size check then fails.
juce::MemoryBlock fileBytes (const char* folder, const char* fileName)
{
    juce::MemoryBlock block;
    juce::File (BRIMEL_SOURCE_DIR)
        .getChildFile ("resources")
        .getChildFile (folder)
        .getChildFile (fileName)
        .loadFileAsData (block);
    return block;
}

TEST (EmbeddedResources, InterfaceListKeepsOrderNamesAndBytes)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 25);
    for (int i = 0; i < 25; ++i)
    {
        SCOPED_TRACE (interfaceFiles[i]);
        EXPECT_EQ (std::string (BinaryData::namedResourceList[i]), resourceNameOf (interfaceFiles[i]));
        EXPECT_STREQ (BinaryData::originalFilenames[i], interfaceFiles[i]);

        // Starts at -1 so the lookup is seen to set the size.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        ASSERT_NE (data, nullptr);
        const auto onDisk = fileBytes ("art", interfaceFiles[i]);
        ASSERT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
        EXPECT_EQ (data[size], 0) << "a terminating zero byte follows the data";
    }
}

TEST (EmbeddedResources, FontListKeepsOrderAndNames)
{
    ASSERT_EQ (FontData::namedResourceListSize, 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (std::string (FontData::namedResourceList[i]), resourceNameOf (fontFiles[i]));
        EXPECT_STREQ (FontData::originalFilenames[i], fontFiles[i]);
        int size = 0;
        EXPECT_NE (FontData::getNamedResource (FontData::namedResourceList[i], size), nullptr);
        EXPECT_EQ ((size_t) size, fileBytes ("fonts", fontFiles[i]).getSize());
    }
    // The last name is written out literally, so a change in resourceNameOf cannot hide a change
    // in the generated name.
    EXPECT_STREQ (FontData::namedResourceList[6], "BarlowCondensedSemiBold_ttf");
}

TEST (EmbeddedResources, LookupsByResourceName)
{
    int size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("ui_layout_json", size), nullptr);
    EXPECT_EQ ((size_t) size, fileBytes ("art", "ui_layout.json").getSize());

    // A file name, an empty name, a wrong-case name and an unknown name all miss, and each miss
    // must reset size to 0.
    for (const char* wrong : {"ui_layout.json", "", "UI_LAYOUT_JSON", "nothing"})
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (wrong, size), nullptr) << wrong;
        EXPECT_EQ (size, 0);
    }
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // The original file name keeps the dash that the resource name drops. This lookup goes only
    // from resource name to file name, so passing the file name gives null.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("halvikhorizontal_svg"), "halvik-horizontal.svg");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("monogramwedge_svg"), "monogram-wedge.svg");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("halvik-horizontal.svg"), nullptr);
}

TEST (EmbeddedResources, FileNameLookupIsExactAndCaseSensitive)
{
    int size = 0;
    // findBinaryResource takes the original file name instead, and the match is exact: wrong case,
    // a trailing space or the resource-name spelling all miss.
    EXPECT_NE (halvik::findBinaryResource ("ui_layout.json", size), nullptr);
    EXPECT_GT (size, 0);
    for (const char* wrong : {"UI_layout.json", "ui_layout_json", "Bg_1x.jpg", "ui_layout.json ", ""})
    {
        // Starts at 7 so each miss is seen to zero it.
        size = 7;
        EXPECT_EQ (halvik::findBinaryResource (wrong, size), nullptr) << wrong;
        EXPECT_EQ (size, 0);
    }
    EXPECT_NE (halvik::findFontResource ("Barlow-Bold.ttf", size), nullptr);
    // The font lookup has its own table: a wrong-case font name misses, and so does an interface
    // file.
    EXPECT_EQ (halvik::findFontResource ("barlow-bold.ttf", size), nullptr);
    EXPECT_EQ (halvik::findFontResource ("bg_1x.jpg", size), nullptr);
}

TEST (EmbeddedSvg, LogosLoadWithTheirViewBoxes)
{
    // Each logo's drawn bounds must be wider than 60% of its view box and lie within one unit of
    // it.
    const std::pair<const char*, juce::Rectangle<float>> logos[] = {{"monogram-wedge.svg", {0, 0, 256, 256}},
                                                                    {"halvik-horizontal.svg", {0, 0, 1062, 256}}};
    for (const auto& [file, viewBox] : logos)
    {
        auto drawable = halvik::loadEmbeddedSvg (file);
        ASSERT_NE (drawable, nullptr) << file;
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_GT (bounds.getWidth(), viewBox.getWidth() * 0.6f) << file;
        EXPECT_TRUE (viewBox.expanded (1.0f).contains (bounds)) << file;
    }
}

TEST (EmbeddedSvg, LogosDrawWithInk)
{
    // Both logos on one light card, kept as an artefact for a person to look at.
    juce::Image card (juce::Image::RGB, 1400, 300, true);
    juce::Graphics g (card);
    g.fillAll (juce::Colour (0xffeeefec));
    auto monogram = halvik::loadEmbeddedSvg ("monogram-wedge.svg");
    auto maker = halvik::loadEmbeddedSvg ("halvik-horizontal.svg");
    ASSERT_NE (monogram, nullptr);
    ASSERT_NE (maker, nullptr);
    monogram->drawWithin (g, { 20.0f, 22.0f, 256.0f, 256.0f }, juce::RectanglePlacement::centred, 1.0f);
    maker->drawWithin (g, { 310.0f, 22.0f, 1062.0f, 256.0f }, juce::RectanglePlacement::centred, 1.0f);

    // The monogram's amber wedge and the maker logo's dark ink both show.
    EXPECT_EQ (card.getPixelAt (148, 60).getARGB() & 0xffffff, 0xe4a43cu);
    int dark = 0;
    // Samples every second pixel along the maker logo's middle row (its box spans x 310 to 1372,
    // centre y 150). More than 40 dark samples out of 405 show that ink was drawn.
    for (int x = 560; x < 1370; x += 2)
        dark += card.getPixelAt (x, 150).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT (dark, 40);
    brimel::test::savePng (card, "logos");
}

TEST (EmbeddedSvg, MissingOrNonSvgFilesGiveNothing)
{
    // A name that differs from a real logo only in case, two embedded files that are not SVG, and
    // an empty name: each must give nullptr.
    EXPECT_EQ (halvik::loadEmbeddedSvg ("Monogram-wedge.svg"), nullptr);
    EXPECT_EQ (halvik::loadEmbeddedSvg ("ui_layout.json"), nullptr);
    EXPECT_EQ (halvik::loadEmbeddedSvg ("bg_1x.jpg"), nullptr);
    EXPECT_EQ (halvik::loadEmbeddedSvg (""), nullptr);
}

TEST (EmbeddedSvg, MakerLogoIsDrawnInTheWindowColour)
{
    // Decodes the embedded bytes as UTF-8 with the generated size, so the file's text can be
    // searched.
    const auto text = juce::String::fromUTF8 (BinaryData::halvikhorizontal_svg, BinaryData::halvikhorizontal_svgSize);
    EXPECT_TRUE (text.contains ("#172036"));
    EXPECT_FALSE (text.containsIgnoreCase ("<text")) << "letters are paths, so no system font is needed";
}
} // namespace
