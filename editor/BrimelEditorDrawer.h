#pragma once

// The advanced drawer under the strip: twelve small controls in the CELL, SIDECHAIN and OUTPUT
// sections; while it is shown, the rows whose values the host, a preset or MIDI changed are
// redrawn at the window's next frame, so that no listener is needed.

#include "editor/BrimelEditor.h"

#include <vector>

class BrimelEditor::Drawer : public juce::Component
{
public:
    explicit Drawer (BrimelEditor& editor);
    ~Drawer() override;

    void paint (juce::Graphics& g) override;

    struct Row
    {
        std::unique_ptr<brimel::ui::Control> control;
        juce::String label;
        juce::Point<float> centre;
    };

    BrimelEditor& editor;
    std::vector<Row> rows;

private:
    void visibilityChanged() override;
    void rememberShownValues();
    void showChangedValues();

    std::vector<float> shownValues;
    juce::VBlankAttachment windowFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drawer)
};
