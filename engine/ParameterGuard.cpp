#include "ParameterGuard.h"

#include <cmath>

namespace brimel
{

ParameterGuard::ParameterGuard (juce::AudioProcessor& p)
    : processor (p)
    , numParameters (p.getParameters().size())
    , lastFinite (std::make_unique<std::atomic<float>[]> ((size_t) numParameters))
{
    for (int i = 0; i < numParameters; ++i)
    {
        const auto value = processor.getParameters()[i]->getValue();
        lastFinite[(size_t) i].store (std::isfinite (value) ? value : processor.getParameters()[i]->getDefaultValue());
    }

    processor.addListener (this);
}

ParameterGuard::~ParameterGuard()
{
    processor.removeListener (this);
}

// Any thread: the host's audio thread or its message thread. A relaxed store per change; a NaN
// costs one more change, which every listener hears like any other.
void ParameterGuard::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (index < 0 || index >= numParameters)
        return;

    auto& last = lastFinite[(size_t) index];
    if (std::isfinite (newValue))
    {
        last.store (newValue, std::memory_order_relaxed);
        return;
    }

    processor.getParameters()[index]->setValueNotifyingHost (last.load (std::memory_order_relaxed));
}

} // namespace brimel
