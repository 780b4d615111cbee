// A host that loads BRIMEL.vst3, asks it whether it has an editor (JUCE builds the editor to answer),
// opens the editor, waits until the plug-in has saved its settings file once (the editor's daily
// update check stores its time before asking), and ends. Tests run it once per case, so that a
// case which hangs or crashes the module fails that case instead of ending the test program.
//
// Given "--until-log TEXT", it waits instead until the log holds one more line with that text than
// when it started: for a case whose save cannot succeed.
//
// Prints "editor opened" and ends with 0 when every step worked; any other end is a failure.
// Update requests go to a closed port on this machine: a damaged settings file names no address.
#include "helpers/HostedPlugin.h"
#include "helpers/WindowManagerAtoms.h"

#include <cstdlib>
#include <iostream>

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
enum Exit
{
    opened = 0,
    noInstance = 3,
    noEditorAnswer = 4,
    noEditor = 5,
    noSave = 6
};

void keepUpdateRequestsOnThisMachine()
{
    for (const auto* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        setenv (name, "http://127.0.0.1:9", 1);
    unsetenv ("no_proxy");
    unsetenv ("NO_PROXY");
}

/** A runaway read (a document that pulls in /dev/zero) ends this process, not the machine. The
    sanitizers reserve more address space than any such limit, so they go without. */
void limitMemory()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit limit{4ull << 30, 4ull << 30};
    setrlimit (RLIMIT_AS, &limit);
#endif
}

/** The settings file as the plug-in saves it: a regular file holding the update check's time. */
bool settingsSaved()
{
    const auto file = juce::File (std::getenv ("XDG_CONFIG_HOME")).getChildFile ("Halvik DSP/BRIMEL/settings.xml");
    struct stat info
    {
    };

    // Never opened unless regular: a FIFO left in its place would block this probe.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) &&
           file.loadFileAsString().contains ("lastUpdateCheck");
}

juce::File logFile()
{
    return juce::File (std::getenv ("XDG_CONFIG_HOME")).getChildFile ("Halvik DSP/BRIMEL/logs/brimel.log");
}

/** The log's lines holding text; none while the log is no regular file (a FIFO would block). */
int linesHolding (const juce::String& text)
{
    struct stat info
    {
    };
    if (::stat (logFile().getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return 0;

    juce::StringArray lines;
    logFile().readLines (lines);
    int count = 0;
    for (const auto& line : lines)
        count += line.contains (text) ? 1 : 0;
    return count;
}

int openEditorOnce (const juce::String& untilLogHolds)
{
    const auto linesBefore = untilLogHolds.isEmpty() ? 0 : linesHolding (untilLogHolds);

    auto plugin = brimel::test::loadBrimel();

    if (plugin == nullptr)
        return noInstance;

    if (!plugin->hasEditor())
        return noEditorAnswer;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

    if (editor == nullptr)
        return noEditor;

    const auto saved = untilLogHolds.isEmpty()
                           ? brimel::test::pumpUntil (settingsSaved, 60000)
                           : brimel::test::pumpUntil ([&] { return linesHolding (untilLogHolds) > linesBefore; }, 60000);
    editor.reset();
    plugin.reset();

    if (!saved)
        return noSave;

    std::cout << "editor opened" << std::endl;
    return opened;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String untilLogHolds = argc == 3 && juce::String (argv[1]) == "--until-log" ? argv[2] : "";
    keepUpdateRequestsOnThisMachine();
    limitMemory();
    brimel::test::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    return openEditorOnce (untilLogHolds);
}
