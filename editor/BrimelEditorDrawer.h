#pragma once

// The advanced drawer under the strip: twelve small controls in the CELL, SIDECHAIN and OUTPUT
// sections, repainted on a slow timer so host, preset and MIDI changes show without listeners.

#include "editor/BrimelEditor.h"

#include <vector>

class BrimelEditor::Drawer : public juce::Component, private juce::Timer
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
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drawer)
};
