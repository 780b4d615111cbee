// Reading a settings file of a mebibyte, a host state and a preset file: a normal one beside the costliest the caps admit (the
// most names the readers take, in the order that costs the framework's name pool most, and the rest
// of the cap filled three ways), and the attacks the readers refuse (90,000 attributes, a value of
// 200,000 references). A read costs time in proportion to its size, never to the square of a count.
#include "engine/BrimelProcessor.h"
#include "platform/HostState.h"
#include "platform/PresetFile.h"
#include "platform/SettingsFile.h"
#include "tests/helpers/WorstCaseXml.h"

#include <benchmark/benchmark.h>

namespace
{
using testing_helpers::filledTo;
using testing_helpers::manyAttributes;
using testing_helpers::settingsFileOfAMebibyte;
using testing_helpers::stateEnvelope;

const juce::String twoValues{R"(<PARAM id="gain" value="60"/><PARAM id="mix" value="20"/>)"};

// The rest of the cap, filled with letters, with double quotes (which a save writes back six bytes
// long) or with letters that end in as many pieces (runs of letters and references) as the readers
// admit: the framework's parser builds a value one piece at a time, copying it whole each time.
enum Filler
{
    letters,
    quotes,
    pieces
};

juce::String fill (const juce::String& text, juce::int64 totalBytes, int filler)
{
    if (filler == pieces)
        return filledTo (text.replace ("@", "@" + juce::String::repeatedString ("x&amp;", 100)), totalBytes, 'x');

    return filledTo (text, totalBytes, filler == quotes ? '"' : 'x');
}

juce::MemoryBlock normalState()
{
    BrimelProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock stateAtTheCap (int filler)
{
    return stateEnvelope (
        fill ("<BRIMEL presetName='@'" + manyAttributes (keldor::maxHostStateNames - 8) + ">" + twoValues + "</BRIMEL>",
              keldor::maxHostStateBytes - 9, filler));
}

void restore (benchmark::State& state, const juce::MemoryBlock& data)
{
    BrimelProcessor processor;
    bool accepted = false;

    for (auto _ : state)
        accepted = processor.loadState (data.getData(), (int) data.getSize());

    state.counters["kB"] = (double) data.getSize() / 1000.0;
    state.counters["accepted"] = accepted ? 1.0 : 0.0;
}

void restoreNormalState (benchmark::State& state)
{
    restore (state, normalState());
}

void restoreStateAtTheCap (benchmark::State& state)
{
    restore (state, stateAtTheCap ((int) state.range (0)));
}

void restoreStateOf90000Attributes (benchmark::State& state)
{
    restore (state, stateEnvelope ("<BRIMEL" + manyAttributes (90000) + ">" + twoValues + "</BRIMEL>"));
}

void restoreStateOf200000References (benchmark::State& state)
{
    restore (state, stateEnvelope ("<BRIMEL presetName=\"" + juce::String::repeatedString ("&amp;", 200000) + "\">" +
                                   twoValues + "</BRIMEL>"));
}

void saveAfterStateAtTheCap (benchmark::State& state)
{
    BrimelProcessor processor;
    const auto data = stateAtTheCap ((int) state.range (0));
    processor.loadState (data.getData(), (int) data.getSize());
    juce::MemoryBlock saved;

    for (auto _ : state)
        processor.getStateInformation (saved);

    state.counters["kB"] = (double) saved.getSize() / 1000.0;
}

/** A preset file in a temporary folder, removed afterwards. */
struct PresetFile
{
    juce::File file = juce::File::createTempFile (".brimel");

    explicit PresetFile (const juce::String& text) { file.replaceWithText (text, false, false, nullptr); }
    ~PresetFile() { file.deleteFile(); }
};

void read (benchmark::State& state, const juce::String& text)
{
    const PresetFile preset (text);
    bool accepted = false;

    for (auto _ : state)
        accepted = keldor::presets::read (preset.file).has_value();

    state.counters["kB"] = (double) preset.file.getSize() / 1000.0;
    state.counters["accepted"] = accepted ? 1.0 : 0.0;
}

void readNormalPreset (benchmark::State& state)
{
    BrimelProcessor processor;
    keldor::presets::PresetRecord record{"Lead Vox", {"Vocals", {"warm", "lead"}, "An even, warm level."}, {}};
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            record.values.set (ranged->getParameterID(), (double) ranged->convertFrom0to1 (ranged->getValue()));

    const auto file = juce::File::createTempFile (".brimel");
    keldor::presets::write (file, record);
    read (state, file.loadFileAsString());
    file.deleteFile();
}

void readPresetAtTheCap (benchmark::State& state)
{
    read (state,
          fill ("<BRIMELPRESET presetName='@'" + manyAttributes (keldor::presets::maxPresetAttributes - 1) + "/>",
                keldor::presets::maxPresetFileBytes, (int) state.range (0)));
}

void readPresetOf90000Attributes (benchmark::State& state)
{
    read (state, "<BRIMELPRESET" + manyAttributes (90000) + "/>");
}

void readPresetOf200000References (benchmark::State& state)
{
    read (state, "<BRIMELPRESET presetDescription=\"" + juce::String::repeatedString ("&amp;", 200000) + "\"/>");
}

void readSettingsFileOfAMebibyte (benchmark::State& state)
{
    const auto file = juce::File::createTempFile (".xml");
    const auto text = settingsFileOfAMebibyte();
    file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    size_t values = 0;

    for (auto _ : state)
        values = halvik::settings::readStoredValues (file).values.size();

    state.counters["kB"] = (double) file.getSize() / 1000.0;
    state.counters["values"] = (double) values;
    file.deleteFile();
}

BENCHMARK (readSettingsFileOfAMebibyte)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreNormalState)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreStateAtTheCap)->DenseRange (letters, pieces)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreStateOf90000Attributes)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreStateOf200000References)->Unit (benchmark::kMillisecond);
BENCHMARK (saveAfterStateAtTheCap)->Arg (quotes)->Unit (benchmark::kMillisecond);
BENCHMARK (readNormalPreset)->Unit (benchmark::kMillisecond);
BENCHMARK (readPresetAtTheCap)->DenseRange (letters, pieces)->Unit (benchmark::kMillisecond);
BENCHMARK (readPresetOf90000Attributes)->Unit (benchmark::kMillisecond);
BENCHMARK (readPresetOf200000References)->Unit (benchmark::kMillisecond);
} // namespace
