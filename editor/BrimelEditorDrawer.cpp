/*
 * Lays out and paints the drawer's twelve rows from a fixed table. Each row holds a control that
 * the editor makes for one parameter, plus a label and a centre on one horizontal line. The
 * constructor builds the rows and then records each parameter's value. While the drawer shows, a
 * per-frame callback compares the live values with that record and repaints only the value area of
 * a row whose value moved. Showing the drawer refreshes the record, because the whole drawer is
 * painted then anyway.
 */
#include "editor/BrimelEditorDrawer.h"

#include "editor/StripPainting.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"

using brimel::ui::Control;

namespace
{
constexpr float rowY = 72.0f;
constexpr float knobRadius = 17.0f;

// One row of the drawer: its label, the parameter it drives, how its control is drawn and the x of
// its centre; every row shares rowY.
struct RowSpec
{
    const char* label;
    const char* paramId;
    Control::Kind kind;
    float x;
};

// The order here sets the order of rows and of shownValues. CATCH at 290 sits left of the divider
// at 336 and UNIT at 625 left of the one at 666, so each section's rows fall between its dividers.
constexpr RowSpec rowSpecs[] = {
    {"CELL", "cell", Control::Kind::Switch, 70.0f},        {"MEMORY", "memory", Control::Kind::Knob, 150.0f},
    {"RECOVERY", "recovery", Control::Kind::Knob, 220.0f}, {"CATCH", "catch", Control::Kind::Knob, 290.0f},
    {"SC HPF", "scHpf", Control::Kind::Knob, 390.0f},      {"LISTEN", "scListen", Control::Kind::Toggle, 470.0f},
    {"LINK", "linkAmt", Control::Kind::Knob, 550.0f},      {"UNIT", "unitSerial", Control::Kind::Knob, 625.0f},
    {"DRIVE", "drive", Control::Kind::Knob, 720.0f},       {"MIX", "mix", Control::Kind::Knob, 790.0f},
    {"OUTPUT", "outTrim", Control::Kind::Knob, 860.0f},    {"DELTA", "delta", Control::Kind::Toggle, 940.0f},
};

// Mouse area of a control, centred on c: a square for knobs, a 74 x 20 pill otherwise. For MEMORY
// at (150, 72) the knob area is 129.6, 51.6, 40.8 x 40.8, and its integer container in the
// constructor is 129, 51, 42 x 42.
juce::Rectangle<float> hitArea (Control::Kind kind, juce::Point<float> c)
{
    if (kind == Control::Kind::Knob)
        return {c.x - 20.4f, c.y - 20.4f, 40.8f, 40.8f};
    return {c.x - 37.0f, c.y - 10.0f, 74.0f, 20.0f};
}

/** Everything of a row that its value changes: the knob or the pill, and the value text under it. */
juce::Rectangle<int> valueArea (juce::Point<float> c)
{
    // Spans from 27 above the centre to 41 below it. That covers the value text (27 to 41 below)
    // but not the label (41 to 27 above), since labels never change.
    return juce::Rectangle<float> (c.x - 45.0f, c.y - 27.0f, 90.0f, 68.0f).getSmallestIntegerContainer();
}
} // namespace

BrimelEditor::Drawer::Drawer (BrimelEditor& e)
    : editor (e)
    , windowFrames (this, [this] { showChangedValues(); })
{
    for (const auto& entry : rowSpecs)
    {
        Row row;
        row.label = entry.label;
        row.centre = {entry.x, rowY};
        row.control = editor.makeControl (*this, entry.paramId, entry.kind, true);
        row.control->setBounds (hitArea (entry.kind, row.centre).getSmallestIntegerContainer());
        rows.push_back (std::move (row));
    }
    // Runs after every row exists, so shownValues has one entry per row in the same order, which
    // showChangedValues indexes by.
    rememberShownValues();
}

BrimelEditor::Drawer::~Drawer() = default;

void BrimelEditor::Drawer::rememberShownValues()
{
    shownValues.clear();
    for (const auto& row : rows)
        shownValues.push_back (row.control->param->getValue());
}

void BrimelEditor::Drawer::visibilityChanged()
{
    if (isVisible())
        rememberShownValues(); // painted whole as it shows
}

void BrimelEditor::Drawer::showChangedValues()
{
    // Values changed by the host, a preset or MIDI, looked for at every frame of the window (which
    // the framework ticks anyway) while the drawer shows: only the rows they belong to are redrawn.
    if (!isVisible())
        return;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto value = rows[i].control->param->getValue();
        // An exact comparison: any change of the normalised value, however small, repaints the
        // row.
        if (value != shownValues[i])
        {
            shownValues[i] = value;
            repaint (valueArea (rows[i].centre));
        }
    }
}

void BrimelEditor::Drawer::paint (juce::Graphics& g)
{
    // Only a scale above 1.01 counts as high resolution; 1.0 and float noise just over it stay
    // low.
    const bool hiRes = juce::Component::getApproximateScaleFactorForComponent (this) > 1.01f;
    const auto height = getHeight();

    g.setGradientFill ({halvik::palette::stripTop.darker (0.2f), 0.0f, 0.0f, halvik::palette::stripBottom, 0.0f,
                        (float) height, false});
    g.fillAll();

    g.setColour (halvik::palette::accent);
    g.setFont (halvik::font (halvik::condensedSemiBold, 11.0f, 0.3f));
    g.drawText ("CELL", 24, 10, 120, 14, juce::Justification::centredLeft, true);
    g.drawText ("SIDECHAIN", 352, 10, 140, 14, juce::Justification::centredLeft, true);
    g.drawText ("OUTPUT", 682, 10, 120, 14, juce::Justification::centredLeft, true);

    // Half-transparent black dividers between the three sections, inset 14 from the top and the
    // bottom.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    g.fillRect (336, 14, 1, height - 28);
    g.fillRect (666, 14, 1, height - 28);

    const auto labelFont = halvik::font (halvik::condensedSemiBold, 10.5f, 0.2f);
    const auto valueFont = halvik::font (halvik::condensedSemiBold, 10.5f, 0.06f);

    for (const auto& row : rows)
    {
        const auto c = row.centre;
        const auto& control = *row.control;

        g.setColour (halvik::palette::stripText);
        g.setFont (labelFont);
        g.drawText (row.label, juce::Rectangle<float> (c.x - 45.0f, c.y - 41.0f, 90.0f, 14.0f),
                    juce::Justification::centred, true);

        // A normalised value of 0.5 or more counts as on; only the toggle case reads it.
        const bool on = control.param->getValue() >= 0.5f;
        switch (control.kind)
        {
            case Control::Kind::Knob:
            {
                brimel::ui::paintSmallKnob (g, control, c, knobRadius, hiRes);
                const auto text = control.param->getCurrentValueAsText();
                // Empty text draws nothing and leaves the space under the knob blank.
                if (text.isNotEmpty())
                {
                    g.setColour (halvik::palette::stripTextDim);
                    g.setFont (valueFont);
                    g.drawText (text, juce::Rectangle<float> (c.x - 45.0f, c.y + 27.0f, 90.0f, 14.0f),
                                juce::Justification::centred, true);
                }
                break;
            }
            case Control::Kind::Toggle:
                // Pills fill the control's own bounds, which are the hit area set in the
                // constructor.
                brimel::ui::paintPill (g, control.getBounds().toFloat(), on ? "ON" : "OFF", on);
                break;
            case Control::Kind::Switch:
                // A switch pill is always lit and shows its current choice in capitals.
                brimel::ui::paintPill (g, control.getBounds().toFloat(),
                                       control.param->getCurrentValueAsText().toUpperCase(), true);
                break;
        }
    }
}
