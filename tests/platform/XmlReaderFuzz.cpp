// Mutated files of ours through the reader: none may crash it or make it loop, every tree it
// accepts reads back the same after the framework's writer wrote it, and the value tree it builds
// directly is the one the framework makes of its element tree. A fixed seed by default, so
// that the suite gives the same answer on every machine; BRIMEL_FUZZ_SEED=<number> repeats another
// run and BRIMEL_FUZZ_SEED=clock draws one from the clock (printed, so a failure can be repeated).
// BRIMEL_FUZZ_ITERATIONS sets the length of the run. The long runs are the libFuzzer target's
// (tests/platform/fuzz).

#include "platform/SafeFileText.h"
#include "tests/platform/XmlReaderRoundTrip.h"

#include "helpers/FuzzSeed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

namespace
{
constexpr juce::int64 fixedSeed = 20261215;

const char* const seeds[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"favourites\" val=\"U:a&#10;F:Vocal - "
    "Smooth Lead\"/>\n  <VALUE name=\"element\"><a b=\"1\"/></VALUE>\n  <VALUE name=\"lastUpdateCheck\" "
    "val=\"1765000000\"/>\n</PROPERTIES>\n",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<BRIMELPRESET gain=\"40.0\" peakReduction=\"44.0\" "
    "mode=\"1.0\"\r\n              presetName=\"Lead Vox\" presetCategory=\"User\" presetTags=\"vocal, lead\"\r\n"
    "              presetDescription=\"Smooth &amp; &#233;.\"/>\r\n",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<BRIMEL stateVersion=\"1\" presetName=\"Default\" presetBank=\"\">\n"
    "  <PARAM id=\"gain\" value=\"40.0\"/>\n  <PARAM id=\"mix\" value=\"100.0\"/>\n  <MIDI>\n    <CC cc=\"7\" "
    "param=\"gain\"/>\n  </MIDI>\n</BRIMEL>\n",
    "<a>text <!-- c --><![CDATA[ <raw> ]]><?x y?><b/>&lt;&#x1F600;</a>",
    // Every input that ever found a fault in a reader of ours.
    "<PROPERTIES><VALUE name=\"a\" val=\"1\"></VALUE <!-- ><VALUE name=\"b\" val=\"2\"><?x?>t</VALUE></PROPERTIES>",
    "<PROPERTIES><VALUE name=\"a\" val=\"1\"></VALUE <![CDATA[ ><VALUE name=\"b\" val=\"2\"><?x?>t</VALUE></PROPERTIES>",
    "<PROPERTIES><VALUE name=\"a\" val=\"1\"></VALUE <!-- > &#x",
    "<BRIMELPRESET gain=\"1\"><?x?>a</BRIMELPRESET>",
    "<PROPERTIES><!--></a></a>--><a><a></PROPERTIES>",
    "<a>x&#13;\ny</a>",
};

const char* const fragments[] = {
    "<", ">", "/>", "</", "\"", "'", "=", "&", ";", "&#", "&#x", "&amp;", "&#0;", "&#xD800;", "&#x10FFFF;",
    "&#x000000030;", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<?x?>", "<!DOCTYPE a [", "<!ENTITY e \"x\">",
    "]>", "&e;", "<a>", "</a>", "<a/>", " b=\"1\"", " b=1", "\r\n", "\t", "\x01", "\xc3\xa9", "\xef\xbf\xbe", "\x00",
};

struct Mutator
{
    explicit Mutator (juce::int64 seed)
        : random (seed)
    {
    }

    std::string mutate (std::string data)
    {
        for (int steps = 1 + random.nextInt (8); --steps >= 0;)
        {
            const auto at = (size_t) random.nextInt ((int) data.size() + 1);
            switch (random.nextInt (5))
            {
                case 0:
                    if (at < data.size())
                        data[at] = (char) (data[at] ^ (1 << random.nextInt (8)));
                    break;
                case 1:
                    if (at < data.size())
                        data.erase (at, (size_t) random.nextInt (16) + 1);
                    break;
                case 2:
                {
                    const std::string fragment (fragments[random.nextInt ((int) std::size (fragments))]);
                    data.insert (at, fragment.empty() ? std::string (1, '\0') : fragment);
                    break;
                }
                case 3:
                    if (at < data.size())
                    {
                        const auto run = data.substr (at, (size_t) random.nextInt (32) + 1);
                        for (int n = random.nextInt (64); --n >= 0;)
                            data.insert (at, run);
                    }
                    break;
                default:
                {
                    const std::string other (seeds[random.nextInt ((int) std::size (seeds))]);
                    const auto from = (size_t) random.nextInt ((int) other.size());
                    data.insert (at, other.substr (from, (size_t) random.nextInt (48)));
                    break;
                }
            }
        }
        return data;
    }

    juce::Random random;
};
} // namespace

TEST (XmlReaderFuzz, NoMutatedFileHurtsTheReaderAndEveryAcceptedTreeReadsBack)
{
    const auto seed = brimel::test::fuzzSeed (fixedSeed);
    const auto iterations = juce::String (std::getenv ("BRIMEL_FUZZ_ITERATIONS")).getLargeIntValue();
    std::cout << "BRIMEL_FUZZ_SEED=" << seed << std::endl;

    keldor::XmlLimits limits;
    limits.maxBytes = 256 * 1024;
    limits.maxDepth = 32;
    limits.maxNames = 4096;
    limits.maxReferences = 100000;
    limits.maxValueBytes = 4096;

    Mutator mutator (seed);
    juce::int64 accepted = 0, done = 0;

    for (const auto total = iterations > 0 ? iterations : 30000; done < total; ++done)
    {
        const auto input = mutator.mutate (seeds[mutator.random.nextInt ((int) std::size (seeds))]);

        // The readers take text, never bytes that are not UTF-8.
        const auto text = keldor::textFromUtf8 (input.data(), input.size());
        if (!text.has_value())
            continue;

        const auto sameValueTree = testing_helpers::valueTreeFault (*text, limits);
        ASSERT_TRUE (sameValueTree.isEmpty()) << sameValueTree << "\ninput (base64): "
                                              << juce::Base64::toBase64 (input.data(), input.size());

        const auto samePlainTree = testing_helpers::plainTreeFault (*text, limits);
        ASSERT_TRUE (samePlainTree.isEmpty()) << samePlainTree << "\ninput (base64): "
                                              << juce::Base64::toBase64 (input.data(), input.size());

        const auto tree = keldor::readXml (*text, limits);
        if (tree == nullptr)
            continue;

        ++accepted;
        const auto fault = testing_helpers::roundTripFault (*tree);
        ASSERT_TRUE (fault.isEmpty()) << fault << "\ninput (base64): "
                                      << juce::Base64::toBase64 (input.data(), input.size());
    }

    std::cout << done << " inputs, " << accepted << " accepted" << std::endl;
    EXPECT_GT (accepted, 0);
}
