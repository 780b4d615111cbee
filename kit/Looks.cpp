#include "kit/Looks.h"

#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"

namespace halvik
{
namespace
{
    juce::Colour black (juce::uint8 alpha)
    {
        return juce::Colours::black.withAlpha (alpha);
    }
    juce::Colour white (juce::uint8 alpha)
    {
        return juce::Colours::white.withAlpha (alpha);
    }

    constexpr int menuBorder = 10;
    constexpr float menuRowFontHeight = 11.5f;
    constexpr float menuTracking = 0.12f;
    const juce::String subMenuArrow = juce::CharPointer_UTF8 ("\xe2\x96\xb8"); // ▸

    /** The popup menu measures an item's text with its shortcut appended after three spaces;
        a row's width follows its name alone, so "OFF" never widens a menu. */
    juce::String nameWithoutShortcut (const juce::String& measuredText)
    {
        const int gap = measuredText.lastIndexOf ("   ");
        return gap > 0 ? measuredText.substring (0, gap) : measuredText;
    }
} // namespace

HalvikLookAndFeel::HalvikLookAndFeel()
{
    setColourScheme ({palette::window.colour(), palette::widget.colour(), palette::ink.colour(),
                      palette::outline.colour(), palette::text.colour(), palette::outline.colour(),
                      palette::ink.colour(), palette::accent.colour(), palette::text.colour()});

    setColour (juce::Slider::thumbColourId, palette::accent);
    setColour (juce::Slider::trackColourId, palette::accent.withAlpha ((std::uint8_t) 0x99));
    setColour (juce::Slider::rotarySliderFillColourId, palette::accent);
    setColour (juce::ToggleButton::tickColourId, palette::accent);
    setColour (juce::TooltipWindow::backgroundColourId, palette::tooltipFill);
    setColour (juce::TooltipWindow::textColourId, palette::tooltipText);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);

    // Selected text in the dark text boxes (alerts, file dialogs, the value box): the scheme would
    // draw its dark highlighted-text ink on a dark selection. A light wash of the accent under the
    // boxes' own light text reads as well as the text does unselected.
    setColour (juce::TextEditor::highlightColourId, palette::accent.withAlpha (textSelectionAlpha));
    setColour (juce::TextEditor::highlightedTextColourId, palette::text);
}

MenuLook::MenuLook()
{
    setColour (juce::PopupMenu::backgroundColourId, palette::menuFill.withAlpha ((std::uint8_t) 0xe6));
    setColour (juce::PopupMenu::textColourId, palette::menuText);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::highlightText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, white (0x0d));
}

void MenuLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                   const juce::PopupMenu::Options&)
{
    paintMenuGlass (g, {0.0f, 0.0f, (float) width, (float) height});
}

void MenuLook::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                             const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    const auto r = area.toFloat();

    if (item.isSeparator)
    {
        const float centre = std::floor (r.getY() + 0.5f * r.getHeight());
        g.setColour (black (0x87));
        g.fillRect (r.getX() + 6.0f, centre, r.getWidth() - 12.0f, 1.0f);
        g.setColour (white (0x12));
        g.fillRect (r.getX() + 6.0f, centre + 1.0f, r.getWidth() - 12.0f, 1.0f);
        return;
    }

    // A ticked row keeps its own dark fill and accent bar; the wash would hide which one is on.
    if (item.isTicked)
    {
        g.setColour (black (0x38));
        g.fillRect (r);
        g.setColour (palette::accent);
        g.fillRect (r.getX(), r.getY(), 2.0f, r.getHeight());
    }
    else if (isHighlighted && item.isEnabled)
    {
        g.setColour (white (0x0d));
        g.fillRect (r);
    }

    const juce::Colour nameColour = !item.isEnabled ? palette::menuHeader.withAlpha ((std::uint8_t) 0x66)
                                    : item.isTicked ? palette::highlightText.colour()
                                                    : palette::menuText.colour();

    const juce::Rectangle<float> textArea (r.getX() + 9.0f, r.getY(), juce::jmax (0.0f, r.getWidth() - 18.0f),
                                           juce::jmax (0.0f, r.getHeight()));
    drawMenuText (g, item.text, textArea, juce::Justification::centredLeft, nameColour, menuRowFontHeight);

    auto rightText = item.shortcutKeyDescription;
    if (item.subMenu != nullptr)
        rightText = rightText.isEmpty() ? subMenuArrow : rightText + " " + subMenuArrow;

    if (rightText.isNotEmpty())
        drawMenuText (g, rightText, textArea, juce::Justification::centredRight,
                      rightText == "ON" ? palette::highlightText.colour()
                                        : palette::menuHeader.withAlpha ((std::uint8_t) 0x8c),
                      10.0f);
}

void MenuLook::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    drawMenuText (g, sectionName, area.toFloat().reduced (9.0f, 0.0f), juce::Justification::centredLeft,
                  palette::menuHeader, 9.0f);
}

juce::Font MenuLook::getPopupMenuFont()
{
    return font (Face::condensedBold, menuRowFontHeight, menuTracking);
}

void MenuLook::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                     int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    idealHeight = 21;
    idealWidth = juce::roundToInt (textWidth (getPopupMenuFont(), nameWithoutShortcut (text))) + 90;
}

int MenuLook::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return menuBorder;
}

// Without a compositing window manager the framework makes every menu window opaque and fills
// it white first, which shows in the corners outside the rounded glass. A menu parented to the
// editor is a plain child component, which can always be see-through.
void MenuLook::preparePopupMenuWindow (juce::Component& menuWindow)
{
    if (!menuWindow.isOnDesktop())
        menuWindow.setOpaque (false);
}

// A menu parented to a component draws a resizable frame over its rows, inset by the menu's
// border; on the glass panel that shows as a dark box. Frames of other widths keep the
// framework's look.
void MenuLook::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border == juce::BorderSize<int> (menuBorder))
        return;
    HalvikLookAndFeel::drawResizableFrame (g, w, h, border);
}

juce::Font MenuLook::getAlertWindowTitleFont()
{
    return font (Face::condensedBold, 17.0f, 0.08f);
}

juce::Font MenuLook::getAlertWindowMessageFont()
{
    return font (Face::regular, 15.0f, 0.0f);
}

juce::Font MenuLook::getAlertWindowFont()
{
    return font (Face::regular, 13.0f, 0.0f);
}

juce::Font MenuLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return font (Face::condensedBold, juce::jmin (14.0f, (float) buttonHeight * 0.55f), 0.1f);
}

juce::AttributedString MenuLook::createFileChooserHeaderText (const juce::String& title,
                                                              const juce::String& instructions)
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    const auto colour = findColour (juce::FileChooserDialogBox::titleTextColourId);
    text.append (title + "\n", font (Face::condensedBold, 17.0f, 0.08f), colour);
    text.append (instructions, font (Face::regular, 14.0f, 0.0f), colour);
    return text;
}

TooltipLook::TooltipLook()
{
    setColour (juce::TooltipWindow::backgroundColourId, palette::tooltipFill);
    setColour (juce::TooltipWindow::textColourId, palette::tooltipText);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
}

void paintMenuGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    juce::Path body;
    body.addRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f);

    // A panel under two pixels has an empty body: only its edges are drawn.
    if (w > 2.0f && h > 2.0f)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (body);

        g.setGradientFill (juce::ColourGradient (palette::menuGlassEdge.withAlpha ((std::uint8_t) 0xd9), 0.0f, y,
                                                 palette::menuGlassBody.withAlpha ((std::uint8_t) 0xe6), 0.0f, y + h,
                                                 false));
        g.fillRect (area);

        // Scan lines on every other pixel row.
        g.setColour (white (0x06));
        for (float line = y + 1.0f; line < y + h; line += 2.0f)
            g.fillRect (x, line, w, 1.0f);

        juce::ColourGradient sheen (white (0x14), x, y, white (0x00), x + 0.4f * w, y + 0.28f * w, false);
        sheen.addColour (0.55, white (0x05));
        g.setGradientFill (sheen);
        g.fillRect (area);

        g.setColour (white (0x54));
        g.fillRect (x + 4.0f, y + 1.0f, juce::jmax (0.0f, w - 8.0f), 1.0f);
    }

    g.setColour (palette::menuGlassDeep);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.5f, 1.0f);
    g.setColour (white (0x21));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), 5.5f, 1.0f);
}

void drawMenuText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, juce::Colour colour, float fontHeight)
{
    g.setFont (font (Face::condensedBold, fontHeight, menuTracking));

    const float shade = juce::jlimit (0.0f, 1.0f, colour.getFloatAlpha() * 0.55f);
    g.setColour (black ((juce::uint8) juce::roundToInt (shade * 255.0f)));
    g.drawText (text, area.translated (0.0f, -1.0f), justification, true);

    g.setColour (colour);
    g.drawText (text, area, justification, true);
}
} // namespace halvik
