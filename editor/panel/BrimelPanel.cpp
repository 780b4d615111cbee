/*
 * Draws the compressor's panel from the shared layout and art, and animates its VU needle, memory
 * bar and learn ring. The constructor places one Control child per parameter over its hit area and
 * keeps the raw bypass, meter and headroom values for relaxed reads. onFrame runs from
 * windowFrames while the panel has a peer, or from the timer otherwise. It switches between
 * ticking, which advances the needle and memory, and resting, which only watches for change.
 * repaintWhatMoved compares what was last shown with the current state, and paint draws backdrop,
 * memory bar, controls, lamp, needle, learn marks and bubbles in that order.
 */
#include "editor/panel/BrimelPanel.h"

#include "editor/HelpText.h"
#include "editor/panel/ArtCache.h"
#include "editor/panel/VuScale.h"
#include "engine/BrimelProcessor.h"
#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"

#include <cmath>

namespace brimel::ui
{
namespace
{
    // The panel moves the needle at the frames of its window, which the framework ticks anyway, so
    // that it adds no wake-ups of its own (FramePacer picks 60 of them a second); on a timer of
    // this period while the panel is in no window.
    constexpr int tickMs = 16;

    // With the needle and the memory bar still and no learn ring pulsing, the panel only looks for
    // something new to show (a needle starting to move, a knob or the bypass lamp changed by the
    // host): at every frame of its window, or this often while it is in none.
    constexpr int restingLookMs = 50;

    // The learn ring's pulse, in radians per second (0.15 a frame at 60 Hz).
    constexpr float learnPulseSpeed = 9.0f;

    // A move of less than this (in pixels at the needle's tip, or along the memory bar) leaves the
    // same pixels on the screen and is not worth a repaint.
    constexpr float invisibleMove = 0.02f;

    /** A knob's square: centred on the part's centre, half-side = its radius times `factor`. */
    juce::Rectangle<float> knobBox (const juce::var& part, float factor)
    {
        // For example, centre (100, 50), radius 20 and factor 1.15 give half = 23 and the square
        // (77, 27, 46, 46).
        const auto centre = readPoint (part["centre"]);
        const auto half = (float) (double) part["radius"] * factor;
        return {centre.x - half, centre.y - half, 2.0f * half, 2.0f * half};
    }

    /** How far the blinking learn ring stands out of its control. */
    constexpr int learnRingMargin = 4;

    /** An area [x, y, width, height]. */
    juce::Rectangle<float> readArea (const juce::var& area)
    {
        // Unlike readRect, which takes two corners, this takes a width and height as the third and
        // fourth entries.
        return {(float) (double) area[0], (float) (double) area[1], (float) (double) area[2], (float) (double) area[3]};
    }

    /** An all but empty memory is not drawn at all. */
    bool memoryBarShows (float level)
    {
        // The same test decides whether paintMemoryBar draws anything and whether a crossing of it
        // forces a repaint.
        return level > 0.003f;
    }

    bool isHiRes (const juce::Component& c)
    {
        // Any scale noticeably above 1 selects the "_2x" art; the small tolerance keeps a scale of
        // exactly 1 on the "_1x" files.
        return juce::Component::getApproximateScaleFactorForComponent (&c) > 1.01f;
    }
} // namespace

BrimelPanel::BrimelPanel (BrimelProcessor& p)
    : processor (p)
    , windowFrames (this, [this] { onFrame(); })
{
    setOpaque (true);

    // Knob and switch hit squares are their part's radius scaled by these factors, while the two
    // toggles take their art box as it is.
    const auto& parts = layout()["parts"];
    addControl ("gain", Control::Kind::Knob, "gain", knobBox (parts["gain"], 1.15f));
    addControl ("peakReduction", Control::Kind::Knob, "peak", knobBox (parts["peak"], 1.15f));
    addControl ("hf", Control::Kind::Knob, "hf", knobBox (parts["hf"], 1.5f));
    addControl ("mode", Control::Kind::Toggle, "lc", readRect (parts["lc"]["box"]));
    addControl ("bypass", Control::Kind::Toggle, "pw", readRect (parts["pw"]["box"]));
    addControl ("meter", Control::Kind::Switch, "meter", knobBox (parts["meter"], 2.2f));

    // The later ->load calls rely on each of these IDs existing, because getRawParameterValue
    // returns null for an unknown one.
    bypassValue = processor.parameters.getRawParameterValue ("bypass");
    meterValue = processor.parameters.getRawParameterValue ("meter");
    headroomValue = processor.parameters.getRawParameterValue ("headroom");

    followWindow();
}

BrimelPanel::~BrimelPanel()
{
    // Stopping the timer first keeps a timer callback from reaching onFrame while the panel is
    // being destroyed.
    stopTimer();
}

void BrimelPanel::addControl (const juce::String& paramId, Control::Kind kind, const juce::String& part,
                              juce::Rectangle<float> hitArea)
{
    auto control = std::make_unique<Control> (processor.parameters.getParameter (paramId), kind, part);
    // A control's own change repaints the whole panel, as a control-state change does in
    // repaintWhatMoved.
    control->onChange = [this] { repaint(); };
    control->onPopup = [this] (Control& c)
    {
        if (onPopup != nullptr)
            onPopup (c);
    };
    control->onValueEdit = [this] (Control& c)
    {
        if (onValueEdit != nullptr)
            onValueEdit (c);
    };
    control->setTooltip (helpText (paramId));
    // The float hit area is rounded outwards, so the child covers at least the whole square.
    control->setBounds (hitArea.getSmallestIntegerContainer());
    addAndMakeVisible (*control);
    controls.push_back (std::move (control));
}

void BrimelPanel::setLearnState (juce::String learning, std::vector<std::pair<int, juce::String>> mappings)
{
    learningParamId = std::move (learning);
    ccMappings = std::move (mappings);
    repaint();
    // A learn on a parameter that this panel does not show draws no ring, so there is nothing to
    // tick for.
    if (hasLearnRing())
        startTicking();
}

float BrimelPanel::needleAngle (float vuDb)
{
    const auto& vu = layout()["vu"];
    return vuNeedleAngle (vuDb, (float) (double) vu["angle0"], (float) (double) vu["angleSpan"]);
}

bool BrimelPanel::isBypassed() const
{
    // Raw values of 0.5 and above count as bypassed.
    return !(bypassValue->load (std::memory_order_relaxed) < 0.5f);
}

BrimelPanel::Readings BrimelPanel::readMeters() const
{
    const bool bypassed = isBypassed();
    const int meter = juce::roundToInt (meterValue->load (std::memory_order_relaxed));
    const auto target = needleTarget (bypassed, meter, processor.gainReductionDb.load (std::memory_order_relaxed),
                                      processor.outputLevelDb.load (std::memory_order_relaxed),
                                      headroomValue->load (std::memory_order_relaxed));
    // While bypassed the target is 0, so the bar drains away, and the cell memory is clamped to
    // the bar's 0 to 1 length.
    const float memoryTarget =
        bypassed ? 0.0f : juce::jlimit (0.0f, 1.0f, processor.cellMemory.load (std::memory_order_relaxed));
    return {target, memoryTarget};
}

bool BrimelPanel::hasLearnRing() const
{
    if (learningParamId.isEmpty())
        return false;
    for (const auto& control : controls)
        if (control->param->getParameterID() == learningParamId)
            return true;
    return false;
}

bool BrimelPanel::isAnimating (const Readings& readings) const
{
    // Any one of these keeps the panel ticking, and the learn ring alone never settles.
    return !needle.isSettledAt (readings.needleTarget) || !memoryLevelSettled (memoryLevel, readings.memoryTarget) ||
           hasLearnRing();
}

void BrimelPanel::startTicking()
{
    // Called on every resting frame that finds movement, so it must not restart the pacer while
    // already ticking.
    if (!resting)
        return;
    resting = false;
    lastTickSeconds = 0.0; // the first tick after rest covers one frame, not the whole rest
    pacer.restart();
    followWindow();
}

void BrimelPanel::rest()
{
    resting = true;
    followWindow();
}

void BrimelPanel::followWindow()
{
    // Inside a window, the window's frames drive onFrame and the timer would only add wake-ups.
    if (getPeer() != nullptr)
    {
        stopTimer();
        return;
    }
    const int interval = resting ? restingLookMs : tickMs;
    // The timer is restarted only when the period changes, because restarting it on every call
    // would keep resetting its countdown.
    if (getTimerInterval() != interval)
        startTimer (interval);
}

void BrimelPanel::parentHierarchyChanged()
{
    // Being added to or removed from a window switches the panel between frame-driven and
    // timer-driven updates.
    followWindow();
}

void BrimelPanel::onFrame()
{
    const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The first frame after lastFrameSeconds is still 0 reports no elapsed time instead of the
    // whole time since the counter began.
    const auto sinceLastFrame = lastFrameSeconds > 0.0 ? now - lastFrameSeconds : 0.0;
    lastFrameSeconds = now;

    if (resting)
    {
        // A resting panel reads the meters each frame and wakes only when the needle, the memory
        // or a learn ring has somewhere to go.
        if (isAnimating (readMeters()))
            startTicking(); // and this frame already moves the needle
        else
        {
            repaintWhatMoved(); // a host's change of a knob or of the bypass
            return;
        }
    }

    if (pacer.takesFrame (sinceLastFrame))
        tick (now);
}

void BrimelPanel::timerCallback()
{
    onFrame();
}

void BrimelPanel::tick (double now)
{
    const auto readings = readMeters();
    const auto dt = (float) tickSeconds (now, lastTickSeconds);
    needle.advance (readings.needleTarget, dt);
    // Wrapping at 2π keeps the phase small, so sin stays precise through a long learn.
    pulsePhase = std::fmod (pulsePhase + learnPulseSpeed * dt, juce::MathConstants<float>::twoPi);
    memoryLevel = smoothMemoryLevel (memoryLevel, readings.memoryTarget, dt);

    repaintWhatMoved();

    // Once needle and memory have settled and no ring pulses, the panel drops back to the cheaper
    // resting looks.
    if (!isAnimating (readings))
        rest();
}

std::vector<float> BrimelPanel::controlState() const
{
    std::vector<float> state;
    // The state holds two entries per control plus the bypass lamp, so six controls give 13
    // entries. A change in any value or bubble means a full repaint.
    state.reserve (2 * controls.size() + 1);
    for (const auto& control : controls)
    {
        state.push_back (control->param->getValue());
        state.push_back (control->showValue ? 1.0f : 0.0f);
    }
    state.push_back (isBypassed() ? 1.0f : 0.0f);
    return state;
}

void BrimelPanel::repaintWhatMoved()
{
    // A knob, switch or lamp that changed (a host's automation, too) repaints the whole panel;
    // otherwise only the needle's face, the memory bar and a blinking learn ring are redrawn.
    auto state = controlState();
    // The angle is taken before the comparison so that a full repaint can record it as shown.
    const auto angle = needleAngle (needle.position);
    if (state != shownControlState)
    {
        shownControlState = std::move (state);
        shownNeedleAngle = angle;
        shownMemoryLevel = memoryLevel;
        repaint();
        return;
    }

    const auto& vu = layout()["vu"];
    // The angle change times the needle length approximates how far the tip moves: with a
    // 100-pixel needle, 0.0002 rad is exactly the 0.02-pixel limit.
    if (std::abs (angle - shownNeedleAngle) * (float) (double) vu["needle"] >= invisibleMove)
    {
        shownNeedleAngle = angle;
        // This repaints one pixel beyond the face's integer box, which is the region paintNeedle
        // clips the needle to.
        repaint (readArea (vu["face"]).getSmallestIntegerContainer().expanded (1));
    }

    if (std::abs (memoryLevel - shownMemoryLevel) * readArea (layout()["memory"]).getWidth() >= invisibleMove ||
        memoryBarShows (memoryLevel) != memoryBarShows (shownMemoryLevel))
    {
        shownMemoryLevel = memoryLevel;
        repaint (memoryBarBounds().getSmallestIntegerContainer().expanded (1));
    }

    if (learningParamId.isNotEmpty())
        for (const auto& control : controls)
            if (control->param->getParameterID() == learningParamId)
                repaint (control->getBounds().expanded (learnRingMargin + 2));
}

void BrimelPanel::drawStripFrame (juce::Graphics& g, const juce::String& name, const juce::var& box, int index,
                                  int frames, bool hiRes)
{
    const auto image = ArtCache::getImage (name, "png", hiRes);
    if (!image.isValid())
        return;

    // Frames are stacked vertically: an image 1280 pixels tall with 64 frames has 20-pixel frames,
    // and index 10 starts at row 200.
    const int frameHeight = image.getHeight() / juce::jmax (frames, 1);
    const auto dest = readRect (box);
    g.setOpacity (1.0f); // images take the opacity of the colour last set
    g.drawImage (image, juce::roundToInt (dest.getX()), juce::roundToInt (dest.getY()),
                 juce::roundToInt (dest.getWidth()), juce::roundToInt (dest.getHeight()), 0, index * frameHeight,
                 image.getWidth(), frameHeight);
}

void BrimelPanel::paint (juce::Graphics& g)
{
    const bool hiRes = isHiRes (*this);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The cached path draws the backdrop once into an image at physical resolution and copies it
    // on later paints.
    if (backdropCached)
        drawCachedBackdrop (g, g.getInternalContext().getPhysicalPixelScaleFactor(), hiRes);
    else
        paintBackdrop (g, hiRes);

    paintMemoryBar (g);
    paintControls (g, hiRes);

    const auto& lamp = layout()["parts"]["lamp"];
    // The lamp shows frame 1 while bypassed and frame 0 otherwise.
    drawStripFrame (g, "lamp", lamp["box"], isBypassed() ? 1 : 0, (int) lamp["frames"], hiRes);

    paintNeedle (g);
    paintLearnMarks (g);
    paintValueBubbles (g);
}

void BrimelPanel::setBackdropCached (bool shouldCache)
{
    backdropCached = shouldCache;
    // Turning caching off also frees the stored image.
    if (!backdropCached)
        backdrop = {};
    repaint();
}

void BrimelPanel::paintBackdrop (juce::Graphics& g, bool hiRes) const
{
    const auto background = ArtCache::getImage ("bg", "jpg", hiRes);
    g.setOpacity (1.0f);
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (halvik::palette::ink);
}

void BrimelPanel::drawCachedBackdrop (juce::Graphics& g, float pixelScale, bool hiRes)
{
    // A 400 by 300 panel at a pixel scale of 2 needs an 800 by 600 image.
    const int width = juce::roundToInt ((float) getWidth() * pixelScale);
    const int height = juce::roundToInt ((float) getHeight() * pixelScale);
    if (width <= 0 || height <= 0)
        return;

    // The image is redrawn whenever the pixel scale, the art resolution or the panel's size no
    // longer matches the one it was made for.
    if (!backdrop.isValid() || backdropScale != pixelScale || backdropHiRes != hiRes || backdrop.getWidth() != width
        || backdrop.getHeight() != height)
    {
        // Rendered through the same transform the screen uses, so that the blit below puts back
        // exactly the pixels a direct drawing would have made.
        backdrop = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics layer (backdrop);
        layer.addTransform (juce::AffineTransform::scale (pixelScale));
        layer.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        paintBackdrop (layer, hiRes);
        backdropScale = pixelScale;
        backdropHiRes = hiRes;
    }

    // Undoing the scale leaves a plain translation, which the renderer copies without resampling.
    g.setOpacity (1.0f);
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / pixelScale));
}

juce::Rectangle<float> BrimelPanel::memoryBarBounds()
{
    const auto area = readArea (layout()["memory"]);
    // This matches the glow in paintMemoryBar, which reaches 2 pixels past each end and 1.5 above
    // and below.
    return area.withTrimmedLeft (-2.0f).withTrimmedRight (-2.0f).expanded (0.0f, 1.5f);
}

void BrimelPanel::paintMemoryBar (juce::Graphics& g) const
{
    if (!memoryBarShows (memoryLevel))
        return;

    const auto area = readArea (layout()["memory"]);
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The bar is never shorter than its height, so at its smallest it is a circle.
    const auto length = juce::jmax (memoryLevel * w, h);

    g.setColour (halvik::palette::amber.withAlpha (0.25f));
    // A faint, wider rounded glow sits behind the solid bar.
    g.fillRoundedRectangle (x - 2.0f, y - 1.5f, length + 4.0f, h + 3.0f, 3.0f);
    g.setColour (halvik::palette::amber.withAlpha (0.95f));
    g.fillRoundedRectangle (x, y, length, h, h / 2.0f);
}

void BrimelPanel::paintControls (juce::Graphics& g, bool hiRes) const
{
    const auto& parts = layout()["parts"];

    for (const auto& control : controls)
    {
        const auto& part = parts[juce::Identifier (control->partName)];
        const int frames = (int) part["frames"];
        const float value = control->param->getValue();

        switch (control->kind)
        {
            case Control::Kind::Knob:
            {
                const auto shadow = ArtCache::getImage (control->partName + "_shadow", "png", hiRes);
                g.setOpacity (1.0f);
                if (shadow.isValid())
                    g.drawImage (shadow, readRect (part["shadowBox"]), juce::RectanglePlacement::stretchToFit);
                // With 101 frames, a value of 0.25 shows frame 25 of the knob's strip.
                drawStripFrame (g, control->partName, part["box"], juce::roundToInt (value * (float) (frames - 1)),
                                frames, hiRes);
                break;
            }
            case Control::Kind::Toggle:
                drawStripFrame (g, control->partName, part["box"], value >= 0.5f ? 1 : 0, frames, hiRes);
                break;
            case Control::Kind::Switch:
            {
                // The switch's frame comes from the parameter's own range: a range of 0 to 2 at a
                // normalised 0.5 gives frame 1, clamped to the strip.
                const int index =
                    juce::jlimit (0, frames - 1, juce::roundToInt (control->param->convertFrom0to1 (value)));
                drawStripFrame (g, control->partName, part["box"], index, frames, hiRes);
                break;
            }
        }
    }
}

void BrimelPanel::paintNeedle (juce::Graphics& g) const
{
    const auto& vu = layout()["vu"];
    const auto pivot = readPoint (vu["pivot"]);
    const auto length = (float) (double) vu["needle"];
    const auto angle = needleAngle (needle.position);
    // An angle of 0 points straight up, and positive angles lean right because screen y grows
    // downward.
    const juce::Point<float> tip (pivot.x + std::sin (angle) * length, pivot.y - std::cos (angle) * length);

    const auto faceArea = readArea (vu["face"]);

    // Saving the state keeps the face clip from cutting off the learn marks and bubbles drawn
    // afterwards.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (faceArea.getSmallestIntegerContainer());

    const juce::Point<float> shadowOffset (1.8f, 2.4f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 51));
    g.drawLine ({pivot + shadowOffset, tip + shadowOffset}, 1.4f);

    g.setColour (halvik::palette::needle);
    g.drawLine ({pivot, tip}, 1.0f);
}

void BrimelPanel::paintLearnMarks (juce::Graphics& g) const
{
    const auto ccFont = halvik::font (halvik::condensedSemiBold, 10.0f, 0.06f);

    for (const auto& control : controls)
    {
        const auto id = control->param->getParameterID();
        const auto bounds = control->getBounds();

        if (id == learningParamId)
        {
            // The ring's opacity swings between 0.10 and 0.80 as the phase turns.
            const auto alpha = juce::jlimit (0.0f, 1.0f, 0.45f + 0.35f * std::sin (pulsePhase));
            g.setColour (halvik::palette::accent.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
            g.drawEllipse (bounds.expanded (learnRingMargin).toFloat(), 2.0f);
        }

        for (const auto& [cc, mappedId] : ccMappings)
        {
            if (mappedId != id)
                continue;
            g.setColour (halvik::palette::brass);
            g.setFont (ccFont);
            // The label is 12 pixels tall and starts 2 pixels above the control's bottom edge, at
            // the control's full width.
            g.drawText ("CC " + juce::String (cc), bounds.getX(), bounds.getBottom() - 2, bounds.getWidth(), 12,
                        juce::Justification::centred, true);
        }
    }
}

void BrimelPanel::paintValueBubbles (juce::Graphics& g) const
{
    const auto bubbleFont = halvik::font (halvik::condensedSemiBold, 13.0f, 0.04f);

    for (const auto& control : controls)
    {
        if (!control->showValue)
            continue;

        const auto text = control->param->getCurrentValueAsText();
        const auto textWidth = halvik::textWidth (bubbleFont, text);
        const auto bounds = control->getBounds().toFloat();
        // The bubble adds 8 pixels of padding on each side of the text, is 20 pixels tall and ends
        // 6 pixels above the control's top.
        const juce::Rectangle<float> bubble (bounds.getCentreX() - (textWidth + 16.0f) / 2.0f, bounds.getY() - 26.0f,
                                             textWidth + 16.0f, 20.0f);

        g.setColour (halvik::palette::ink.withAlpha ((juce::uint8) 235));
        g.fillRoundedRectangle (bubble, 4.0f);
        g.setColour (halvik::palette::text);
        g.setFont (bubbleFont);
        g.drawText (text, bubble, juce::Justification::centred, true);
    }
}
} // namespace brimel::ui
