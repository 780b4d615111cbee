// The support text: the log's system lines, the setup line from the parameters' own texts, then
// the path lines, one per line; and a processor that lacks a parameter shows "?" in its place.

#include "editor/Diagnostics.h"
#include "engine/BrimelProcessor.h"
#include "platform/Log.h"
#include "tests/helpers/StubProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** A processor with only some of the setup parameters. */
struct PartialProcessor : testing_helpers::StubProcessor
{
    PartialProcessor()
    {
        addParameter (new juce::AudioParameterChoice ({"os", 1}, "Oversampling", {"1x", "2x"}, 1));
        addParameter (new juce::AudioParameterChoice ({"mode", 1}, "Mode", {"Compress", "Limit"}, 1));
        addParameter (new juce::AudioParameterChoice ({"cell", 1}, "Cell", {"Aged", "Classic"}, 0));
        addParameter (new juce::AudioParameterFloat ({"headroom", 1}, "Headroom", 12.0f, 24.0f, 18.0f));
    }
    const juce::String getName() const override { return "partial"; }
};

TEST (Diagnostics, SystemLinesThenTheSetupLineThenThePathsOnePerLine)
{
    BrimelProcessor processor;
    const auto text = diagnosticsText (processor);
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");

    const auto system = halvik::log::systemInfoLines (processor, halvik::log::buildNumber);
    const auto paths = halvik::log::pathLines();
    ASSERT_EQ (lines.size(), system.size() + 1 + paths.size()) << text;
    for (int i = 0; i < system.size(); ++i)
        EXPECT_EQ (lines[i], system[i]);
    EXPECT_EQ (lines[system.size()],
               "Setup: mode " + paramValueText (processor, "mode") + ", cell " + paramValueText (processor, "cell") +
                   ", OS " + paramValueText (processor, "os") + ", zero latency " +
                   paramValueText (processor, "tracking") + ", headroom " + paramValueText (processor, "headroom"));
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ (lines[system.size() + 1 + i], paths[i]);
    EXPECT_FALSE (text.endsWithChar ('\n'));

    // The Linux lines: the operating system and the processor are named.
    EXPECT_TRUE (text.contains ("Linux")) << text;
    EXPECT_TRUE (text.contains ("CPU: ")) << text;
    EXPECT_TRUE (text.contains ("BRIMEL 1.0.2 (build 29")) << text;
}

TEST (Diagnostics, ValueTextsAsTheParametersPrintThemAndAQuestionMarkForAMissingOne)
{
    PartialProcessor processor;
    EXPECT_EQ (paramValueText (processor, "os"), "2x");
    EXPECT_EQ (paramValueText (processor, "tracking"), "?");
    EXPECT_TRUE (
        diagnosticsText (processor).contains ("Setup: mode Limit, cell Aged, OS 2x, zero latency ?, headroom "));
}
} // namespace
