#pragma once

// An invisible hit area over one parameter's artwork: it turns mouse input into host change
// gestures and leaves the drawing to the component that owns it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace brimel::ui
{
class Control : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class Kind
    {
        Knob = 0,
        Toggle = 1,
        Switch = 2
    };

    Control (juce::RangedAudioParameter* param, Kind kind, const juce::String& partName);
    ~Control() override;

    /** Hands a normalised value to the host when it differs, then tells the owner. */
    void setValue (float normalised);

    /** Choices of a choice parameter, else 2. */
    int numChoices() const;

    /** The current choice index. */
    int choiceIndex() const;

    //==============================================================================
    std::function<void()> onChange;
    std::function<void (Control&)> onPopup;
    std::function<void (Control&)> onValueEdit;

    juce::RangedAudioParameter* param = nullptr;
    Kind kind = Kind::Knob;
    juce::String partName;

    bool dragging = false;
    bool showValue = false;
    bool stepped = false;
    float startValue = 0.0f;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;

private:
    /** The normalised value of a choice index. */
    float normalisedChoice (int index) const;
    void changeInOneGesture (float normalised);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
};
} // namespace brimel::ui
