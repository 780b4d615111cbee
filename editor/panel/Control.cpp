#include "editor/panel/Control.h"

namespace brimel::ui
{
namespace
{
    /** Pixels of travel for the whole range of a knob, and the factor Shift slows it by. */
    constexpr int fullRangePixels = 200;
    constexpr int fineFactor = 5;
    /** Pixels of travel per position of a switch. */
    constexpr int switchStepPixels = 22;
    /** A wheel event moves a knob by one fixed step, whatever its magnitude. */
    constexpr float wheelStep = 0.02f;
    constexpr float fineWheelStep = 0.004f;
} // namespace

Control::Control (juce::RangedAudioParameter* p, Kind k, const juce::String& part)
    : param (p)
    , kind (k)
    , partName (part)
{
    jassert (param != nullptr);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Control::~Control() = default;

int Control::numChoices() const
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        return choice->choices.size();
    return 2;
}

int Control::choiceIndex() const
{
    const auto normalised = juce::jlimit (0.0f, 1.0f, param->getValue());
    return juce::roundToInt (param->convertFrom0to1 (normalised));
}

float Control::normalisedChoice (int index) const
{
    return param->convertTo0to1 (param->getNormalisableRange().snapToLegalValue ((float) index));
}

void Control::setValue (float normalised)
{
    if (std::abs (normalised - param->getValue()) > 1.0e-7f)
        param->setValueNotifyingHost (normalised);

    if (onChange != nullptr)
        onChange();
}

void Control::changeInOneGesture (float normalised)
{
    param->beginChangeGesture();
    setValue (normalised);
    param->endChangeGesture();
}

void Control::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onPopup != nullptr)
            onPopup (*this);
        return;
    }

    if (e.mods.isCtrlDown() && kind == Kind::Knob)
    {
        if (onValueEdit != nullptr)
            onValueEdit (*this);
        return;
    }

    param->beginChangeGesture();
    dragging = true;
    startValue = param->getValue();

    // A toggle flips on the press, so it answers at once.
    if (kind == Kind::Toggle)
        setValue (param->getValue() >= 0.5f ? 0.0f : 1.0f);
}

void Control::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
        return;

    const int up = -e.getDistanceFromDragStartY();

    if (kind == Kind::Knob)
    {
        showValue = true;
        const int travel = fullRangePixels * (e.mods.isShiftDown() ? fineFactor : 1);
        setValue (juce::jlimit (0.0f, 1.0f, startValue + (float) up / (float) travel));
    }
    else if (kind == Kind::Switch)
    {
        const int steps = up / switchStepPixels;
        const int start = juce::roundToInt (param->convertFrom0to1 (startValue));
        const int index = juce::jlimit (0, numChoices() - 1, start + steps);
        setValue (normalisedChoice (index));
        if (steps != 0)
            stepped = true;
    }
}

void Control::mouseUp (const juce::MouseEvent& e)
{
    if (!dragging)
        return;

    // A click without movement steps a switch on, wrapping at the last position.
    if (kind == Kind::Switch && !stepped && !e.mouseWasDraggedSinceMouseDown())
        setValue (normalisedChoice ((choiceIndex() + 1) % numChoices()));

    param->endChangeGesture();
    showValue = false;
    stepped = false;
    dragging = false;

    if (onChange != nullptr)
        onChange();
}

void Control::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (kind != Kind::Knob || e.mods.isRightButtonDown())
        return;

    changeInOneGesture (param->getDefaultValue());
}

void Control::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (kind != Kind::Knob)
        return;

    float d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        d = -d;
    if (d == 0.0f)
        return;

    const float step = e.mods.isShiftDown() ? fineWheelStep : wheelStep;
    changeInOneGesture (juce::jlimit (0.0f, 1.0f, param->getValue() + step * (d > 0.0f ? 1.0f : -1.0f)));
}

bool Control::hitTest (int x, int y)
{
    if (kind != Kind::Knob)
        return true;

    // Only the round knob answers; the corners of its square belong to what lies below.
    const auto centre = getLocalBounds().toFloat().getCentre();
    return centre.getDistanceFrom ({(float) x, (float) y}) <= (float) getWidth() * 0.5f;
}
} // namespace brimel::ui
