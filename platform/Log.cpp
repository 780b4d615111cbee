#include "platform/Log.h"

#include "platform/Settings.h"
#include "platform/SystemInfo.h"

#include <mutex>
#include <optional>

namespace halvik::log
{
namespace
{
    constexpr const char* logFileName = "brimel.log";

    std::mutex& logMutex()
    {
        static std::mutex m;
        return m;
    }

    void rotate()
    {
        const auto folder = logsFolder();
        const auto first = folder.getChildFile (rotatedName (1));
        const auto second = folder.getChildFile (rotatedName (2));

        second.deleteFile();
        if (first.existsAsFile())
            first.moveFileTo (second);
        if (logFile().existsAsFile())
            logFile().moveFileTo (first);
    }

    void append (const juce::File& file, const juce::String& line)
    {
        juce::FileOutputStream out (file, 16384);
        if (! out.openedOk())
            return;

        const auto* bytes = line.toRawUTF8();
        const auto size = line.getNumBytesAsUTF8();

        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != '\r' && ! out.writeByte (bytes[i]))
                return;
    }

    /** The token for a folder in support text: "~" and its place under home when it lies
        there, the given token otherwise. */
    juce::String tokenFor (const juce::File& folder, const juce::File& home, const juce::String& outsideHome)
    {
        if (folder == home)
            return "~";
        if (folder.isAChildOf (home))
            return "~/" + folder.getRelativePathFrom (home);
        return outsideHome;
    }

    /** The rest of path after folder, starting with its separator, when path lies in folder. */
    std::optional<juce::String> restAfter (const juce::String& path, const juce::String& folder)
    {
        if (folder.isEmpty())
            return std::nullopt;
        if (path == folder)
            return juce::String();

        // A whole folder only: "/home/al" is no prefix of "/home/alice/x".
        const auto withSeparator = folder.endsWithChar ('/') ? folder : folder + "/";
        if (path.startsWith (withSeparator))
            return path.substring (withSeparator.length() - 1);

        return std::nullopt;
    }
} // namespace

juce::File logsFolder()
{
    return settings::folder().getChildFile ("logs");
}

juce::File logFile()
{
    return logsFolder().getChildFile (logFileName);
}

juce::String rotatedName (int n)
{
    const juce::String name (logFileName);
    return name.upToLastOccurrenceOf (".", false, false) + "." + juce::String (n) + "."
           + name.fromLastOccurrenceOf (".", false, false);
}

juce::String formatLine (const juce::String& message, juce::Time time)
{
    return time.formatted ("%Y-%m-%d %H:%M:%S ") + message.replaceCharacters ("\r\n", "  ") + "\n";
}

void write (const juce::String& message)
{
    const auto line = formatLine (message, juce::Time::getCurrentTime());
    const std::lock_guard<std::mutex> lock (logMutex());

    if (logsFolder().createDirectory().failed())
        return;

    const auto file = logFile();
    const auto currentSize = file.existsAsFile() ? file.getSize() : 0;

    if ((juce::int64) line.getNumBytesAsUTF8() + currentSize > maxLogBytes)
        rotate();

    append (file, line);
}

//==============================================================================
juce::String wrapperName (const juce::AudioProcessor& processor)
{
    using P = juce::AudioProcessor;

    switch (processor.wrapperType)
    {
        case P::wrapperType_Undefined:
            return "CLAP"; // the CLAP wrapper leaves the framework's type undefined
        case P::wrapperType_VST:
        case P::wrapperType_VST3:
        case P::wrapperType_AudioUnit:
        case P::wrapperType_AudioUnitv3:
        case P::wrapperType_AAX:
        case P::wrapperType_Standalone:
        case P::wrapperType_Unity:
        case P::wrapperType_LV2:
            return P::getWrapperTypeDescription (processor.wrapperType);
        default:
            return {};
    }
}

juce::StringArray systemInfoLines (const juce::AudioProcessor& processor, int buildNumber)
{
    juce::StringArray lines;

    lines.add (juce::String ("BRIMEL") + " " JucePlugin_VersionString " (build " + juce::String (buildNumber) + ", "
               + wrapperName (processor) + ", 64-bit, built " + __DATE__ + ")");
    lines.add (juce::String ("Host: ") + juce::PluginHostType().getHostDescription());
    lines.add ("OS: " + juce::SystemStats::getOperatingSystemName() + " 64-bit");
    lines.add (cpuLine (systemInfo()));

    const auto sampleRate = processor.getSampleRate();
    const auto latency = processor.getLatencySamples();
    auto audio = "Audio: " + (sampleRate > 0 ? juce::String (sampleRate) + " Hz" : juce::String ("not playing"))
                 + ", buffer " + juce::String (processor.getBlockSize()) + ", latency " + juce::String (latency)
                 + " samples";
    if (sampleRate > 0)
        audio << " (" << juce::String (1000.0 * latency / sampleRate, 2) << " ms)";
    if (processor.isNonRealtime())
        audio << ", offline render";
    lines.add (audio);

    const auto channels = [&processor] (bool isInput)
    {
        const auto* bus = processor.getBusCount (isInput) > 0 ? processor.getBus (isInput, 0) : nullptr;
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    };
    const auto* sidechain = processor.getBusCount (true) > 1 ? processor.getBus (true, 1) : nullptr;
    lines.add ("Layout: " + juce::String (channels (true)) + " in / " + juce::String (channels (false))
               + " out, sidechain " + (sidechain != nullptr && sidechain->isEnabled() ? "on" : "off"));

    return lines;
}

juce::StringArray pathLines()
{
    return { "Settings: " + abbreviatePath (settings::folder().getFullPathName()),
             "Log: " + abbreviatePath (logFile().getFullPathName()) };
}

juce::String abbreviatePath (const juce::String& fullPath)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto appData = settings::applicationDataFolder();

    const std::pair<juce::File, juce::String> folders[] = {
        { appData, tokenFor (appData, home, "$XDG_CONFIG_HOME") },
        { documents, tokenFor (documents, home, "$XDG_DOCUMENTS_DIR") },
        { home, "~" },
    };

    for (const auto& [folder, token] : folders)
        if (const auto rest = restAfter (fullPath, folder.getFullPathName()))
            return token + *rest;

    return fullPath.fromLastOccurrenceOf ("/", false, false);
}

} // namespace halvik::log
