#pragma once

// The kit's looks: the base colour scheme, the glass popup menus the editor uses everywhere,
// and the look of the editor's tooltip window; plus the two painters the menus are drawn with.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** The alpha of the accent under selected text, in every text box of the kit. */
inline constexpr std::uint8_t textSelectionAlpha = 0x4c;

/** The framework's V4 look with the kit's colour scheme and accent colours; draws nothing itself. */
class HalvikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    HalvikLookAndFeel();
};

/** The editor's look: every popup menu is a dark glass panel with the kit's rows, headers,
    separators, font and sizes. Installed on the editor and as the default look. */
class MenuLook : public HalvikLookAndFeel
{
public:
    MenuLook();

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;
    void preparePopupMenuWindow (juce::Component& menuWindow) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    // Alerts and the preset file dialogs speak in the kit's faces, not the system's sans.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::AttributedString createFileChooserHeaderText (const juce::String& title,
                                                        const juce::String& instructions) override;
};

/** The look of the editor's tooltip window: the V4 look with the kit's three tooltip colours. */
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    TooltipLook();
};

/** Paints the glass panel of a popup menu into `area`; nothing outside its rounded body. */
void paintMenuGlass (juce::Graphics& g, juce::Rectangle<float> area);

/** Draws one line of menu text with a faint dark copy one pixel above it, shortened with an
    ellipsis when it does not fit. */
void drawMenuText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, juce::Colour colour, float fontHeight);
} // namespace halvik
