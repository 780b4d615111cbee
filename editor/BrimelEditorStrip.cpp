/*
 * Builds the strip's auto gain and stereo mode controls through the editor's makeControl, adds the
 * ADVANCED button that flips the editor's drawer, sets fixed pixel positions for all three and
 * paints each one as a pill over a vertical gradient. The button paints nothing itself, so paint
 * draws its label. Paint reads the drawer state each time, so the arrow and highlight only change
 * when the strip repaints.
 */
#include "editor/BrimelEditorStrip.h"

#include "editor/StripPainting.h"
#include "kit/Palette.h"

using brimel::ui::Control;

BrimelEditor::Strip::Strip (BrimelEditor& e)
    : editor (e)
{
    autoGain = editor.makeControl (*this, "autoGain", Control::Kind::Toggle, false);
    stereoMode = editor.makeControl (*this, "stereoMode", Control::Kind::Switch, false);

    advanced.setTooltip ("Show the ADVANCED drawer");
    advanced.onClick = [this] { editor.setDrawerOpen (!editor.isDrawerOpen()); };
    addAndMakeVisible (advanced);
}

BrimelEditor::Strip::~Strip() = default;

void BrimelEditor::Strip::resized()
{
    autoGain->setBounds (16, 6, 92, 18);
    stereoMode->setBounds (118, 6, 170, 18);
    // The button is anchored to the right edge and ends 16 pixels short of it, the same margin
    // auto gain keeps on the left. For a width of 600 it spans x 460 to 584.
    advanced.setBounds (getWidth() - 140, 6, 124, 18);
}

void BrimelEditor::Strip::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();
    g.setGradientFill ({halvik::palette::stripTop, 0.0f, 0.0f, halvik::palette::stripBottom, 0.0f, height, false});
    g.fillAll();
    g.setColour (juce::Colours::black);
    // A one-pixel black rule along the top edge.
    g.fillRect (0, 0, getWidth(), 1);

    brimel::ui::paintPill (g, autoGain->getBounds().toFloat(), "AUTO GAIN", autoGain->param->getValue() >= 0.5f);

    static const char* const stereoNames[] = {"LINK", "DUAL", "M/S"};
    // The index is clamped to 0..2, so a choice index outside that range still picks one of the
    // three names.
    const auto stereo = stereoNames[juce::jlimit (0, 2, stereoMode->choiceIndex())];
    brimel::ui::paintPill (g, stereoMode->getBounds().toFloat(), juce::String ("STEREO  ") + stereo, true);

    const bool open = editor.isDrawerOpen();
    // The arrow glyph differs between open and closed.
    const auto arrow = juce::String (juce::CharPointer_UTF8 (open ? "\xe2\x96\xb4" : "\xe2\x96\xbe"));
    brimel::ui::paintPill (g, advanced.getBounds().toFloat(), "ADVANCED  " + arrow, open);
}
