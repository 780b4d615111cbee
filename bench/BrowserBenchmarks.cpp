// The preset browser with a thousand user presets on disk: reading every row (what opening the
// browser and every refresh cost) and one search keystroke (the filter and the repaint it causes);
// and the cost of opening the preset details plate.
#include "browser/PresetBrowser.h"
#include "browser/PresetCallbacks.h"
#include "browser/PresetMetaPlate.h"
#include "engine/BrimelProcessor.h"
#include "platform/PresetLibrary.h"
#include "platform/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int userPresetCount = 1000;

/** A temporary home holding the user presets; the real home is never touched. */
struct Home
{
    juce::File root = juce::File::createTempFile ("brimel-bench-home");

    Home()
    {
        root.createDirectory();
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", root.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        halvik::settings::release();
        keldor::presets::userFolder().createDirectory();

        const char* categories[] = {"Vocals", "Drums", "Bass", "Sketches", "Live"};
        for (int i = 0; i < userPresetCount; ++i)
        {
            keldor::presets::PresetRecord record;
            record.name = "User preset " + juce::String (i);
            record.meta.category = categories[i % 5];
            record.meta.description = "A saved setting number " + juce::String (i) + " for a warm, even level.";
            record.meta.tags = {"mine", i % 2 == 0 ? "warm" : "bright"};
            record.values.set ("peakReduction", (double) (i % 100));
            record.values.set ("cell", (double) (i % 3));
            keldor::presets::write (keldor::presets::userFile (record.name), record);
        }
    }

    ~Home()
    {
        halvik::settings::release();
        root.deleteRecursively();
    }
};

void refresh (benchmark::State& state)
{
    BrimelProcessor processor;
    halvik::PresetBrowser browser (keldor::ui::presetCallbacks (processor));
    browser.setSize (1610, 560);

    for (auto _ : state)
        browser.refresh();

    state.counters["rows"] = (double) browser.allItems().size();
}

void searchKeystroke (benchmark::State& state)
{
    BrimelProcessor processor;
    halvik::PresetBrowser browser (keldor::ui::presetCallbacks (processor));
    browser.setSize (1610, 560);
    juce::Image canvas (juce::Image::ARGB, 1610, 560, true);
    const juce::String words[] = {"warm 1", "warm 12"};
    int next = 0;

    for (auto _ : state)
    {
        // The text change, then the paint it asks for: counts, filter and rows.
        browser.searchBox.setText (words[next++ % 2], true);
        juce::Graphics g (canvas);
        browser.paintEntireComponent (g, false);
    }

    state.counters["visible"] = (double) browser.visibleItems().size();
}

/** Opening the details plate over a view of the editor's size at scale 1 and 2: the half-size
    snapshot and its blur, the plate's construction, and its first paint. */
void openDetailsPlate (benchmark::State& state)
{
    struct View : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
    } view;
    const auto scale = (int) state.range (0);
    view.setSize (1000 * scale, 346 * scale);
    juce::Image canvas (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);

    for (auto _ : state)
    {
        auto* plate = halvik::PresetMetaPlate::show (view, "Save preset", true, {"Lead", "User", {"warm"}, {}}, {}, {},
                                                     10.0f / 9.0f);
        juce::Graphics g (canvas);
        view.paintEntireComponent (g, false);
        delete plate;
    }
}

BENCHMARK (refresh)->Unit (benchmark::kMillisecond);
BENCHMARK (searchKeystroke)->Unit (benchmark::kMillisecond);
BENCHMARK (openDetailsPlate)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    const Home home;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
