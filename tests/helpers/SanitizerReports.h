#pragma once

#include "UniqueTempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace testing_helpers
{

/** Where the child hosts a test starts leave their sanitizer reports. A sanitizer ends a child on
    its first report, and the parent sees no more than an exit code: the report, kept in a file of
    its own, goes into the test's failure message instead. */
class SanitizerReports
{
public:
    SanitizerReports() = default;
    ~SanitizerReports() { folder.deleteRecursively(); }

    /** Starts the child with each sanitizer writing its reports into this folder. */
    bool start (juce::ChildProcess& child, const juce::StringArray& command, int streamFlags) const
    {
        const ReportsGoTo options (folder.getChildFile ("report").getFullPathName());
        return child.start (command, streamFlags);
    }

    /** Every report written so far, each under its file's name; empty when there is none. */
    juce::String text() const
    {
        juce::String all;
        for (const auto& report : folder.findChildFiles (juce::File::findFiles, false, "report.*"))
            all << "\n--- sanitizer report " << report.getFileName() << ":\n" << report.loadFileAsString();
        return all;
    }

private:
    /** The sanitizers' options with a log path added, for as long as it lives; the child takes
        its copy of the environment when it starts. */
    class ReportsGoTo
    {
    public:
        explicit ReportsGoTo (const juce::String& path)
        {
            for (const auto* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            {
                const char* value = std::getenv (name);
                previous.push_back ({name, value != nullptr ? std::optional<juce::String> (value) : std::nullopt});
                const auto options = juce::String (value != nullptr ? value : "");
                setenv (name, (options + (options.isEmpty() ? "" : ":") + "log_path=" + path).toRawUTF8(), 1);
            }
        }

        ~ReportsGoTo()
        {
            for (const auto& [name, value] : previous)
            {
                if (value.has_value())
                    setenv (name, value->toRawUTF8(), 1);
                else
                    unsetenv (name);
            }
        }

    private:
        std::vector<std::pair<const char*, std::optional<juce::String>>> previous;

        JUCE_DECLARE_NON_COPYABLE (ReportsGoTo)
    };

    juce::File folder = uniqueTempFolder ("brimel-reports-");

    JUCE_DECLARE_NON_COPYABLE (SanitizerReports)
};

} // namespace testing_helpers
