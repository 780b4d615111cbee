/*
 * Builds the plain-text support report from the log's system lines, one setup line made of five
 * parameter value texts, and the path lines, joined by newlines.
 */
#include "editor/Diagnostics.h"

#include "platform/Log.h"

juce::String paramValueText (const juce::AudioProcessor& processor, const juce::String& paramId)
{
    // This is a linear scan, and the first parameter with a matching ID wins. Parameters without
    // an ID are skipped.
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->getParameterID() == paramId)
                return withId->getCurrentValueAsText();
    return "?";
}

juce::String diagnosticsText (const juce::AudioProcessor& processor)
{
    auto lines = halvik::log::systemInfoLines (processor, halvik::log::buildNumber);

    const auto headroom = paramValueText (processor, "headroom");
    const auto tracking = paramValueText (processor, "tracking");
    const auto os = paramValueText (processor, "os");
    const auto cell = paramValueText (processor, "cell");
    const auto mode = paramValueText (processor, "mode");
    // A parameter that is missing shows as "?" here instead of leaving the line out.
    lines.add ("Setup: mode " + mode + ", cell " + cell + ", OS " + os + ", zero latency " + tracking + ", headroom " +
               headroom);

    lines.addArray (halvik::log::pathLines());
    return lines.joinIntoString ("\n");
}
