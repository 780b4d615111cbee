// The settings reader (the settings file and every handed-over file) over the size of its input:
// files within its limits at doubling sizes, and files past them (distinct names), each with a
// fitted complexity. Its time must grow with the size of the file alone.
#include "platform/SettingsFile.h"
#include "bench/FreshFolder.h"
#include "tests/helpers/WorstCaseXml.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String settingsText (const juce::String& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + inside + "\n</PROPERTIES>\n";
}

void readSettings (benchmark::State& state, const juce::String& text)
{
    const auto folder = bench::freshFolder ("brimel-settings-reader-bench-");
    const auto file = folder.getChildFile ("settings.xml");
    file.replaceWithText (text);

    bool accepted = false;
    for (auto _ : state)
        accepted = halvik::settings::readStoredValues (file).found == halvik::settings::StoredValues::Found::values;

    folder.deleteRecursively();
    const auto bytes = (int64_t) text.getNumBytesAsUTF8();
    state.counters["kB"] = (double) bytes / 1000.0;
    state.counters["accepted"] = accepted ? 1.0 : 0.0;
    state.SetBytesProcessed ((int64_t) state.iterations() * bytes);
    state.SetComplexityN (bytes);
}

void settingsKeys (benchmark::State& s) { readSettings (s, testing_helpers::settingsFileOfKeys ((int) s.range (0))); }

void settingsListEntries (benchmark::State& s)
{
    readSettings (s, settingsText ("<VALUE name=\"favourites\" val=\"" + testing_helpers::escapedListOf ((int) s.range (0), "")
                                   + "\"/>"));
}

// A value the writer escapes to four times its size.
void settingsGrowingValue (benchmark::State& s)
{
    readSettings (s, settingsText ("<VALUE name=\"notes\" val=\"" + juce::String::repeatedString (">", (int) s.range (0)) + "\"/>"));
}

// Refused once past the limit on names, wherever the file ends.
void settingsDistinctNames (benchmark::State& s)
{
    readSettings (s, settingsText (testing_helpers::manyElementNames ((int) s.range (0))));
}

void settingsKeysPastTheLimit (benchmark::State& s)
{
    readSettings (s, testing_helpers::settingsFileOfKeys ((int) s.range (0)));
}

BENCHMARK (settingsKeys)->RangeMultiplier (2)->Range (125, 1000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (settingsListEntries)->RangeMultiplier (2)->Range (1250, 10000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (settingsGrowingValue)->RangeMultiplier (2)->Range (65536, 524288)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (settingsDistinctNames)->RangeMultiplier (2)->Range (5375, 172000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (settingsKeysPastTheLimit)->RangeMultiplier (2)->Range (3875, 31000)->Unit (benchmark::kMillisecond)->Complexity();
} // namespace
