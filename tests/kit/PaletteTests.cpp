/*
 * Checks the kit's palette. Each named colour holds an exact, opaque ARGB word that is fixed at
 * compile time and already set during static initialisation elsewhere. Two names may share a value
 * and still be distinct objects. Variations such as added alpha or darkening are computed from the
 * stored colour where they are needed.
 */
#include "kit/Palette.h"

#include <gtest/gtest.h>

namespace
{
// Read during this file's own static initialisation: the palette must already hold its values.
const juce::Colour earlyCopy = halvik::palette::window;

// Compiles only if accent and its argb field are constant expressions.
static_assert (halvik::palette::accent.argb == 0xffe4a43c, "the palette is a compile-time constant");

TEST (Palette, ConstantsHoldTheirArgbWords)
{
    // Every palette constant with its expected word. plate and paper share a value, as do
    // barBottom and barShade.
    const std::pair<halvik::PaletteColour, juce::uint32> table[] = {
        {halvik::palette::accent, 0xffe4a43c},          {halvik::palette::window, 0xff172036},
        {halvik::palette::widget, 0xff222d48},          {halvik::palette::ink, 0xff0e1424},
        {halvik::palette::outline, 0xff323e5c},         {halvik::palette::text, 0xfff4f1ea},
        {halvik::palette::highlightText, 0xfff5deae},   {halvik::palette::inkSoft, 0xff4a5672},
        {halvik::palette::inkFaint, 0xff68728a},        {halvik::palette::keyText, 0xffb3b9c6},
        {halvik::palette::silver, 0xffd9dad7},          {halvik::palette::silverLight, 0xffebecef},
        {halvik::palette::paper, 0xffeeefec},           {halvik::palette::plate, 0xffeeefec},
        {halvik::palette::brass, 0xff8a5a12},           {halvik::palette::frost, 0xfff6f7f4},
        {halvik::palette::barTop, 0xff1f2534},          {halvik::palette::barBottom, 0xff131722},
        {halvik::palette::barShade, 0xff131722},        {halvik::palette::tooltipFill, 0xfff3ead3},
        {halvik::palette::tooltipText, 0xff1d1a10},     {halvik::palette::menuFill, 0xff3a4650},
        {halvik::palette::menuText, 0xffe6e0cc},        {halvik::palette::menuHeader, 0xffc9c3b0},
        {halvik::palette::menuGlassDeep, 0xff0a0c0d},   {halvik::palette::menuGlassEdge, 0xff4a5660},
        {halvik::palette::menuGlassBody, 0xff333d45},   {halvik::palette::amber, 0xffffb04a},
        {halvik::palette::needle, 0xff2a241b},          {halvik::palette::stripTop, 0xff2a2c30},
        {halvik::palette::stripBottom, 0xff1b1c1f},     {halvik::palette::stripText, 0xffd8d3c6},
        {halvik::palette::stripTextDim, 0xff8f8a80},    {halvik::palette::chipAgedFill, 0xff8a5a1e},
        {halvik::palette::chipAgedText, 0xfffbefd9},    {halvik::palette::chipSwiftFill, 0xffc9d2dc},
        {halvik::palette::chipSwiftText, 0xff1b2430},   {halvik::palette::chipClassicFill, 0xff15786a},
        {halvik::palette::chipClassicText, 0xffeafbf7},
    };

    for (const auto& [colour, argb] : table)
    {
        // The PaletteColour converts to juce::Colour. getARGB compares the exact word, and the
        // alpha check requires every entry to be opaque.
        EXPECT_EQ (juce::Colour (colour).getARGB(), argb);
        EXPECT_EQ (juce::Colour (colour).getAlpha(), 0xff);
    }
}

TEST (Palette, EqualValuesAreDistinctNames)
{
    // Their values are equal but their addresses differ, so each name is its own object.
    EXPECT_NE (&halvik::palette::plate, &halvik::palette::paper);
    EXPECT_NE (&halvik::palette::barBottom, &halvik::palette::barShade);
    EXPECT_EQ (halvik::palette::plate.argb, halvik::palette::paper.argb);
}

TEST (Palette, IsReadyDuringStaticInitialisation)
{
    // earlyCopy was initialised at namespace scope before main ran. It still holds the window
    // word, so the palette's value was available that early.
    EXPECT_EQ (earlyCopy.getARGB(), 0xff172036u);
}

TEST (Palette, VariationsAreMadeWhereUsed)
{
    // withAlpha on the stored menu fill gives the same word that MenuLook's background test
    // expects.
    EXPECT_EQ (halvik::palette::menuFill.withAlpha ((juce::uint8) 0xe6).getARGB(), 0xe63a4650u);
    EXPECT_EQ (halvik::palette::stripTop.darker (0.2f), juce::Colour (0xff2a2c30).darker (0.2f));
}
} // namespace
