// A host that gives the built modules one text from outside through one carrier and ends: a host
// state through the VST3 or the CLAP module, or the user presets the browser lists when the name
// box of the VST3 editor opens it. Tests run it once per case, so that a case which hangs or
// crashes the module fails that case instead of ending the test program.
//
//   brimel_markup_probe state-vst3 <file>   prints "state refused" or "state read"
//   brimel_markup_probe state-clap <file>   the same through the CLAP module
//   brimel_markup_probe browser             prints "browser opened"
//
// Ends with 0 when every step worked; any other end is a failure.
#include "ClapHost.h"
#include "HostedEditor.h"
#include "helpers/WindowManagerAtoms.h"

#include <cstdlib>
#include <iostream>

namespace
{
namespace clap = brimel::test::clap;

enum Exit
{
    done = 0,
    usage = 2,
    noInstance = 3,
    noEditor = 4,
    noBrowser = 5
};

constexpr int deadlineMs = 60000;
constexpr float setGain = 0.9f;

/** Runs every message posted so far, so nothing a restore left queued is missed. */
bool drainMessages()
{
    auto drained = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([drained] { *drained = true; });
    return brimel::test::pumpUntil ([&] { return *drained; }, deadlineMs);
}

int stateThroughVst3 (const juce::MemoryBlock& ours)
{
    auto plugin = brimel::test::loadBrimel();
    if (plugin == nullptr)
        return noInstance;

    brimel::test::setNormalised (*plugin, "gain", setGain);
    const auto hosted = brimel::test::asHostedState (ours);
    plugin->setStateInformation (hosted.getData(), (int) hosted.getSize());
    drainMessages();

    const auto kept = std::abs (brimel::test::hostedParameter (*plugin, "gain").getValue() - setGain) < 1.0e-6f;
    std::cout << (kept ? "state refused" : "state read") << std::endl;
    return done;
}

int stateThroughClap (const juce::MemoryBlock& ours)
{
    clap::ClapModule module (BRIMEL_CLAP_PATH);
    if (!module.isLoaded())
        return noInstance;

    clap::HostedClap hosted (module, clap::brimelPluginId);
    if (!hosted.init())
        return noInstance;

    const auto gain = (clap_id) brimel::test::parameterNumberFor ("gain");
    for (const auto& info : hosted.parameterInfos())
        if (info.id == gain)
        {
            clap::EventList events;
            events.addParamValue (0, info.id, clap::plainValue (info, setGain));
            hosted.flush (events);
        }
    const auto before = hosted.parameterValue (gain);

    const auto* bytes = static_cast<const uint8_t*> (ours.getData());
    const auto accepted = hosted.loadState ({bytes, bytes + ours.getSize()});
    hosted.pumpMainThread (20);

    const auto kept = !accepted && hosted.parameterValue (gain) == before;
    std::cout << (kept ? "state refused" : "state read") << std::endl;
    return done;
}

/** Opens the editor in a host's window and its browser from the name box: the browser lists the
    user presets, reading every file in the preset folder. */
int openBrowser()
{
    auto plugin = brimel::test::loadBrimel();
    if (plugin == nullptr)
        return noInstance;

    auto window = std::make_unique<brimel::test::HostWindow> (*plugin);
    if (!window->waitForSize (1000, 346, deadlineMs))
        return noEditor;

    // Design positions: the name box, and the dark top bar beside it, which the browser's light
    // card covers once it is open.
    const juce::Point<float> nameBox{280.0f, 19.0f}, besideName{100.0f, 20.0f};
    const auto brightnessAt = [&] (juce::Point<float> design)
    {
        const auto p = (design * window->scale()).roundToInt();
        return window->screenshot().getPixelAt (p.x, p.y).getBrightness();
    };
    const auto painted = [&] { return brightnessAt ({500.0f, 300.0f}) > 0.3f && brightnessAt (besideName) <= 0.6f; };

    if (!brimel::test::pumpUntil (painted, deadlineMs))
        return noEditor;

    if (!window->click (nameBox) ||
        !brimel::test::pumpUntil ([&] { return brightnessAt (besideName) > 0.6f; }, deadlineMs))
        return noBrowser;

    window.reset();
    plugin.reset();
    std::cout << "browser opened" << std::endl;
    return done;
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        setenv (name, "http://127.0.0.1:9", 1);

    brimel::test::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode == "browser")
        return openBrowser();

    juce::MemoryBlock state;
    if (argc < 3 || !juce::File (argv[2]).loadFileAsData (state))
        return usage;

    if (mode == "state-vst3")
        return stateThroughVst3 (state);
    if (mode == "state-clap")
        return stateThroughClap (state);
    return usage;
}
