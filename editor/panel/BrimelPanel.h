#pragma once

// The product's front panel: the photograph with its knobs, switches and lamp drawn from film
// strips, the VU meter's spring-driven needle, the cell-memory bar, the MIDI-learn marks and the
// value bubble of a knob being dragged.

#include "editor/panel/Control.h"
#include "editor/panel/FramePacer.h"
#include "editor/panel/NeedleSpring.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BrimelProcessor;

namespace brimel::ui
{
class BrimelPanel : public juce::Component, private juce::Timer
{
public:
    explicit BrimelPanel (BrimelProcessor& processor);
    ~BrimelPanel() override;

    /** The parameter waiting for a controller ("" when none) and every (CC, identifier) binding. */
    void setLearnState (juce::String learningParamId, std::vector<std::pair<int, juce::String>> mappings);

    /** The needle angle in radians, clockwise from straight up, for a reading in VU dB. */
    static float needleAngle (float vuDb);

    /** One frame of a film strip ("name_1x.png" or "name_2x.png") into a layout box. */
    static void drawStripFrame (juce::Graphics& g, const juce::String& name, const juce::var& box, int index,
                                int frames, bool hiRes);

    void paint (juce::Graphics& g) override;

    /** Whether the photograph is kept rendered at the display's pixel scale between frames (on by
        default; off draws it afresh each frame, the reference the cached frames are compared with). */
    void setBackdropCached (bool shouldCache);
    /** The pixel scale the kept photograph was rendered at, 0 when none is kept. */
    float getBackdropScale() const noexcept { return backdrop.isValid() ? backdropScale : 0.0f; }

    std::function<void (Control&)> onPopup;
    std::function<void (Control&)> onValueEdit;

    /** The controls in drawing order: gain, peak reduction, hf, mode, bypass, meter. */
    const std::vector<std::unique_ptr<Control>>& getControls() const noexcept { return controls; }
    const NeedleSpring& getNeedle() const noexcept { return needle; }
    float getMemoryLevel() const noexcept { return memoryLevel; }

    /** Whether the panel ticks at its frame rate (false while it rests and only looks for changes). */
    bool isTicking() const noexcept { return !resting; }

private:
    /** Where the needle and the memory bar are heading, from the processor's meters. */
    struct Readings
    {
        float needleTarget = 0.0f;
        float memoryTarget = 0.0f;
    };

    void timerCallback() override;
    void parentHierarchyChanged() override;
    Readings readMeters() const;
    bool hasLearnRing() const;
    bool isAnimating (const Readings& readings) const;
    void startTicking();
    void rest();
    void onFrame();
    void tick (double nowSeconds);
    void followWindow();
    void addControl (const juce::String& paramId, Control::Kind kind, const juce::String& part,
                     juce::Rectangle<float> hitArea);
    bool isBypassed() const;

    void repaintWhatMoved();
    std::vector<float> controlState() const;

    static juce::Rectangle<float> memoryBarBounds();
    void paintBackdrop (juce::Graphics& g, bool hiRes) const;
    void drawCachedBackdrop (juce::Graphics& g, float pixelScale, bool hiRes);
    void paintControls (juce::Graphics& g, bool hiRes) const;
    void paintMemoryBar (juce::Graphics& g) const;
    void paintNeedle (juce::Graphics& g) const;
    void paintLearnMarks (juce::Graphics& g) const;
    void paintValueBubbles (juce::Graphics& g) const;

    BrimelProcessor& processor;
    std::vector<std::unique_ptr<Control>> controls;
    NeedleSpring needle;
    float memoryLevel = 0.0f;
    juce::String learningParamId;
    std::vector<std::pair<int, juce::String>> ccMappings;
    float pulsePhase = 0.0f; // of the learn ring, in radians

    // The photograph at the last frame's pixel scale: redrawing it resampled at 60 Hz costs far
    // more than the needle it sits behind.
    bool backdropCached = true;
    juce::Image backdrop;
    float backdropScale = 0.0f;
    bool backdropHiRes = false;

    // What the last requested repaints showed, so that each tick repaints only what moved.
    float shownNeedleAngle = 0.0f;
    float shownMemoryLevel = -1.0f;
    std::vector<float> shownControlState;
    double lastTickSeconds = 0.0;
    double lastFrameSeconds = 0.0;
    FramePacer pacer;
    bool resting = false;
    juce::VBlankAttachment windowFrames;

    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* meterValue = nullptr;
    std::atomic<float>* headroomValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrimelPanel)
};
} // namespace brimel::ui
