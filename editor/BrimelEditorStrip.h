#pragma once

// The 30-pixel strip under the panel: auto gain, the stereo mode and the drawer button.

#include "editor/BrimelEditor.h"

class BrimelEditor::Strip : public juce::Component
{
public:
    explicit Strip (BrimelEditor& editor);
    ~Strip() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A button the strip paints itself. */
    class Flat : public juce::Button
    {
    public:
        Flat()
            : juce::Button ("advanced")
        {
            // A click leaves the keys with the editor: a button that kept them would take Return
            // and Space from the host and press itself.
            setWantsKeyboardFocus (false);
        }
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    BrimelEditor& editor;
    std::unique_ptr<brimel::ui::Control> autoGain;
    std::unique_ptr<brimel::ui::Control> stereoMode;
    Flat advanced;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Strip)
};
