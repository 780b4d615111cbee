// The reader of XML from outside against the framework's own parser, which read every such text
// before: good files (a settings file of a mebibyte, a host state and a preset at their caps) and
// the attacks (attribute floods, references, deep nesting, markup hidden in a closing tag), which
// the framework's parser is only given where it survives them. The reader's time must grow with
// the size of the text alone: the floods run at doubling sizes with a fitted complexity.
#include "platform/HostState.h"
#include "platform/PresetFile.h"
#include "platform/SettingsFile.h"
#include "platform/XmlReader.h"
#include "tests/helpers/WorstCaseXml.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace
{
using testing_helpers::filledTo;
using testing_helpers::manyAttributes;
using testing_helpers::settingsFileOfAMebibyte;

// The readers' own limits.
const keldor::XmlLimits settingsLimits = halvik::settings::xmlLimits;
const keldor::XmlLimits stateLimits{keldor::maxHostStateBytes, 32, keldor::maxHostStateNames,
                                    keldor::maxHostStateNames, 100000};
const keldor::XmlLimits presetLimits{keldor::presets::maxPresetFileBytes, 32, keldor::presets::maxPresetAttributes + 1,
                                     keldor::presets::maxPresetAttributes, 100000};

// For the growth of the reader's time with the size of an attack: no limit on size or references,
// so that every byte is read.
keldor::XmlLimits generous()
{
    keldor::XmlLimits limits;
    limits.maxBytes = std::numeric_limits<int>::max();
    return limits;
}

const juce::String twoValues{R"(<PARAM id="gain" value="60"/><PARAM id="mix" value="20"/>)"};

juce::String stateAtTheCap()
{
    return filledTo ("<BRIMEL presetName='@'" + manyAttributes (keldor::maxHostStateNames - 8) + ">" + twoValues +
                         "</BRIMEL>",
                     keldor::maxHostStateBytes - 9, 'x');
}

juce::String presetAtTheCap()
{
    return filledTo ("<BRIMELPRESET presetName='@'" + manyAttributes (keldor::presets::maxPresetAttributes - 1) + "/>",
                     keldor::presets::maxPresetFileBytes, 'x');
}

juce::String attributeFlood (int count)
{
    return "<BRIMEL" + manyAttributes (count) + ">" + twoValues + "</BRIMEL>";
}

juce::String references (int count)
{
    return "<BRIMEL presetName=\"" + juce::String::repeatedString ("&amp;", count) + "\">" + twoValues + "</BRIMEL>";
}

juce::String hiddenMarkupThenOpenElements (int count)
{
    return "<PROPERTIES><VALUE name=\"a\" val=\"1\"></VALUE <!-- >" + juce::String::repeatedString ("<b>", count);
}

void withFramework (benchmark::State& state, const juce::String& text)
{
    bool accepted = false;
    for (auto _ : state)
        accepted = juce::parseXML (text) != nullptr;

    state.counters["kB"] = (double) text.getNumBytesAsUTF8() / 1000.0;
    state.counters["accepted"] = accepted ? 1.0 : 0.0;
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void withReader (benchmark::State& state, const juce::String& text, const keldor::XmlLimits& limits)
{
    bool accepted = false;
    for (auto _ : state)
        accepted = keldor::readXml (text, limits) != nullptr;

    state.counters["kB"] = (double) text.getNumBytesAsUTF8() / 1000.0;
    state.counters["accepted"] = accepted ? 1.0 : 0.0;
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    state.SetComplexityN ((int64_t) text.getNumBytesAsUTF8());
}

// Good files.
void settingsMebibyteFramework (benchmark::State& s) { withFramework (s, settingsFileOfAMebibyte()); }
void settingsMebibyteReader (benchmark::State& s) { withReader (s, settingsFileOfAMebibyte(), settingsLimits); }
void stateAtTheCapFramework (benchmark::State& s) { withFramework (s, stateAtTheCap()); }
void stateAtTheCapReader (benchmark::State& s) { withReader (s, stateAtTheCap(), stateLimits); }

// The host state's own reading: the value tree, from the framework's parser through its element
// tree, and from the reader directly.
void stateAtTheCapFrameworkValueTree (benchmark::State& state)
{
    const auto text = stateAtTheCap();
    bool accepted = false;
    for (auto _ : state)
        if (const auto xml = juce::parseXML (text))
            accepted = juce::ValueTree::fromXml (*xml).isValid();
    state.counters["accepted"] = accepted ? 1.0 : 0.0;
}

void stateAtTheCapReaderValueTree (benchmark::State& state)
{
    const auto text = stateAtTheCap();
    bool accepted = false;
    for (auto _ : state)
        accepted = keldor::readValueTree (text, stateLimits).isValid();
    state.counters["accepted"] = accepted ? 1.0 : 0.0;
}
void presetAtTheCapFramework (benchmark::State& s) { withFramework (s, presetAtTheCap()); }
void presetAtTheCapReader (benchmark::State& s) { withReader (s, presetAtTheCap(), presetLimits); }

// Attacks: the framework's parser only where it ends at all.
void attributeFloodFramework (benchmark::State& s) { withFramework (s, attributeFlood ((int) s.range (0))); }
void attributeFloodReader (benchmark::State& s) { withReader (s, attributeFlood ((int) s.range (0)), generous()); }
void referencesFramework (benchmark::State& s) { withFramework (s, references ((int) s.range (0))); }
void referencesReader (benchmark::State& s) { withReader (s, references ((int) s.range (0)), generous()); }
void hiddenMarkupReader (benchmark::State& s)
{
    withReader (s, hiddenMarkupThenOpenElements ((int) s.range (0)), generous());
}

BENCHMARK (settingsMebibyteFramework)->Unit (benchmark::kMillisecond);
BENCHMARK (settingsMebibyteReader)->Unit (benchmark::kMillisecond);
BENCHMARK (stateAtTheCapFramework)->Unit (benchmark::kMillisecond);
BENCHMARK (stateAtTheCapReader)->Unit (benchmark::kMillisecond);
BENCHMARK (stateAtTheCapFrameworkValueTree)->Unit (benchmark::kMillisecond);
BENCHMARK (stateAtTheCapReaderValueTree)->Unit (benchmark::kMillisecond);
BENCHMARK (presetAtTheCapFramework)->Unit (benchmark::kMillisecond);
BENCHMARK (presetAtTheCapReader)->Unit (benchmark::kMillisecond);
BENCHMARK (attributeFloodFramework)->RangeMultiplier (2)->Range (4088, 32704)->Unit (benchmark::kMillisecond);
BENCHMARK (attributeFloodReader)->RangeMultiplier (2)->Range (4088, 261632)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (referencesFramework)->RangeMultiplier (2)->Range (25000, 200000)->Unit (benchmark::kMillisecond);
BENCHMARK (referencesReader)->RangeMultiplier (2)->Range (25000, 800000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (hiddenMarkupReader)->RangeMultiplier (2)->Range (37500, 2400000)->Unit (benchmark::kMillisecond)->Complexity();
} // namespace
