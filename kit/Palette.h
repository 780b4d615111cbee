#pragma once

// The named colours of every drawing part of the product. Each is an ARGB word wrapped in a
// tiny literal type, so the palette needs no start-up code and is valid in any static initialiser.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace halvik
{
/** A constant colour: constant-initialised, read as a juce::Colour wherever one is wanted. */
struct PaletteColour
{
    std::uint32_t argb;

    operator juce::Colour() const noexcept { return juce::Colour (argb); }
    juce::Colour colour() const noexcept { return juce::Colour (argb); }
    juce::Colour withAlpha (std::uint8_t alpha) const noexcept { return colour().withAlpha (alpha); }
    juce::Colour withAlpha (float alpha) const noexcept { return colour().withAlpha (alpha); }
    juce::Colour brighter (float amount = 0.4f) const noexcept { return colour().brighter (amount); }
    juce::Colour darker (float amount = 0.4f) const noexcept { return colour().darker (amount); }
    juce::Colour interpolatedWith (juce::Colour other, float proportion) const noexcept
    {
        return colour().interpolatedWith (other, proportion);
    }
    constexpr std::uint32_t getARGB() const noexcept { return argb; }
};

namespace palette
{
    // Kit colours: colour scheme, menus, tooltips, top bar, glass parts.
    inline constexpr PaletteColour accent{0xffe4a43c};
    inline constexpr PaletteColour window{0xff172036};
    inline constexpr PaletteColour widget{0xff222d48};
    inline constexpr PaletteColour ink{0xff0e1424};
    inline constexpr PaletteColour outline{0xff323e5c};
    inline constexpr PaletteColour text{0xfff4f1ea};
    inline constexpr PaletteColour highlightText{0xfff5deae};
    inline constexpr PaletteColour inkSoft{0xff4a5672};
    inline constexpr PaletteColour inkFaint{0xff68728a};
    inline constexpr PaletteColour keyText{0xffb3b9c6};
    inline constexpr PaletteColour silver{0xffd9dad7};
    inline constexpr PaletteColour silverLight{0xffebecef};
    inline constexpr PaletteColour paper{0xffeeefec};
    inline constexpr PaletteColour plate{0xffeeefec};
    inline constexpr PaletteColour brass{0xff8a5a12};
    inline constexpr PaletteColour frost{0xfff6f7f4};
    inline constexpr PaletteColour barTop{0xff1f2534};
    inline constexpr PaletteColour barBottom{0xff131722};
    inline constexpr PaletteColour barShade{0xff131722};
    inline constexpr PaletteColour tooltipFill{0xfff3ead3};
    inline constexpr PaletteColour tooltipText{0xff1d1a10};
    inline constexpr PaletteColour menuFill{0xff3a4650};
    inline constexpr PaletteColour menuText{0xffe6e0cc};
    inline constexpr PaletteColour menuHeader{0xffc9c3b0};
    inline constexpr PaletteColour menuGlassDeep{0xff0a0c0d};
    inline constexpr PaletteColour menuGlassEdge{0xff4a5660};
    inline constexpr PaletteColour menuGlassBody{0xff333d45};

    // Product panel, strip and drawer, browser chips.
    inline constexpr PaletteColour amber{0xffffb04a};
    inline constexpr PaletteColour needle{0xff2a241b};
    inline constexpr PaletteColour stripTop{0xff2a2c30};
    inline constexpr PaletteColour stripBottom{0xff1b1c1f};
    inline constexpr PaletteColour stripText{0xffd8d3c6};
    inline constexpr PaletteColour stripTextDim{0xff8f8a80};
    inline constexpr PaletteColour chipAgedFill{0xff8a5a1e};
    inline constexpr PaletteColour chipAgedText{0xfffbefd9};
    inline constexpr PaletteColour chipSwiftFill{0xffc9d2dc};
    inline constexpr PaletteColour chipSwiftText{0xff1b2430};
    inline constexpr PaletteColour chipClassicFill{0xff15786a};
    inline constexpr PaletteColour chipClassicText{0xffeafbf7};
} // namespace palette
} // namespace halvik
