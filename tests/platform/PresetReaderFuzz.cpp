// Drives the preset-file reader with many mutated preset files. It runs a bounded number of
// inputs (BRIMEL_FUZZ_ITERATIONS, default 20000; BRIMEL_FUZZ_SECONDS cuts a run short) so that CI
// can run it in every build, above all under the address and undefined-behaviour sanitizers.
// The seed is fixed, so the suite gives the same answer on every machine: BRIMEL_FUZZ_SEED=<number>
// repeats another run, and BRIMEL_FUZZ_SEED=clock draws one from the clock (printed, so that a
// failure can be repeated).

#include "platform/PresetFile.h"
#include "platform/SafeFileText.h"
#include "helpers/FuzzSeed.h"
#include "helpers/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

using namespace keldor::presets;

namespace
{
juce::int64 environmentNumber (const char* name, juce::int64 fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr ? juce::String (text).getLargeIntValue() : fallback;
}

constexpr juce::int64 fixedSeed = 1797289506453;

const char* const seeds[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<BRIMELPRESET gain=\"40.0\" peakReduction=\"44.0\" mode=\"1.0\" "
    "recovery=\"1.399999976158142\"\r\n              mix=\"100.0\" outTrim=\"-1.0\" hf=\"2.5\" presetName=\"Lead Vox\" "
    "presetCategory=\"User\"\r\n              presetTags=\"vocal, lead\" presetDescription=\"Smooth.\"/>\r\n",
    "<brimelpreset gain=\" 1e3 \" presetTags=\"#A;b,&quot;c,d&quot;\" presetDescription=\"&lt;&amp;&#10;\"/>",
    "<BRIMELPRESET a=\"1\"><child x=\"2\"><![CDATA[<BRIMELPRESET>]]></child><!-- c --></BRIMELPRESET>",
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?><BRIMELPRESET presetName=\"\xc3\xa9\xe2\x86\x92\"/>",
};

// Fragments that steer the parser into its less travelled paths.
const char* const fragments[] = {
    "<",
    ">",
    "/>",
    "\"",
    "'",
    "=",
    "&",
    ";",
    "&#",
    "&#x",
    "&amp;",
    "&lt;",
    "&#0;",
    "&#xFFFFFFFF;",
    "<!--",
    "-->",
    "<![CDATA[",
    "]]>",
    "<?",
    "?>",
    "<!DOCTYPE x [",
    "<!ENTITY e SYSTEM \"/dev/zero\">",
    "]>",
    "&e;",
    "<BRIMELPRESET",
    "</BRIMELPRESET>",
    " presetName=\"",
    " gain=\"",
    "1e308",
    "1e-400",
    "-",
    "+",
    "e",
    ".",
    "\xef\xbb\xbf",
    "\xff\xfe",
    "\xc3",
    "\xe2\x82",
    "\x00",
    "\r\n",
    "\t",
    "<a>",
    "<a/>",
    "</a>",
};

struct Mutator
{
    explicit Mutator (juce::int64 seed)
        : random (seed)
    {
    }

    juce::MemoryBlock mutate (const juce::MemoryBlock& input)
    {
        juce::MemoryBlock data (input);
        const int steps = 1 + random.nextInt (8);

        for (int i = 0; i < steps; ++i)
            mutateOnce (data);

        return data;
    }

    void mutateOnce (juce::MemoryBlock& data)
    {
        const auto size = data.getSize();
        const auto at = size > 0 ? (size_t) random.nextInt ((int) size + 1) : 0;

        switch (random.nextInt (6))
        {
            case 0: // flip a bit
                if (size > 0)
                    data[(int) (at % size)] ^= (char) (1 << random.nextInt (8));
                break;
            case 1: // set a random byte
                if (size > 0)
                    data[(int) (at % size)] = (char) random.nextInt (256);
                break;
            case 2: // remove a run
            {
                if (size == 0)
                    break;
                const auto start = at % size;
                data.removeSection (start, juce::jmin ((size_t) random.nextInt (32) + 1, size - start));
                break;
            }
            case 3: // insert a fragment
            {
                const auto* fragment = fragments[random.nextInt ((int) std::size (fragments))];
                data.insert (fragment, juce::jmax ((size_t) 1, std::strlen (fragment)), at);
                break;
            }
            case 4: // repeat a run
            {
                if (size == 0)
                    break;
                const auto start = at % size;
                const auto length = juce::jmin ((size_t) random.nextInt (64) + 1, size - start);
                const juce::MemoryBlock run (static_cast<const char*> (data.getData()) + start, length);

                for (int n = random.nextInt (16); n >= 0; --n)
                    data.insert (run.getData(), run.getSize(), start);
                break;
            }
            default: // splice in part of another seed
            {
                const juce::String other (juce::CharPointer_UTF8 (seeds[random.nextInt ((int) std::size (seeds))]));
                const auto from = random.nextInt (other.length());
                const auto piece = other.substring (from, from + random.nextInt (40));
                data.insert (piece.toRawUTF8(), piece.getNumBytesAsUTF8(), at);
                break;
            }
        }
    }

    juce::Random random;
};

// Aborts with the input at hand when one input takes far too long: an endless loop in the reader
// would otherwise only show as a CI run that never ends.
class Watchdog
{
public:
    Watchdog()
        : thread ([this] { watch(); })
    {
    }

    ~Watchdog()
    {
        stop = true;
        thread.join();
    }

    void starting (const juce::MemoryBlock& input)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The framework's copy assignment hands a null pointer to memcpy for an empty block.
        if (input.isEmpty())
            current.reset();
        else
            current = input;
        startedMs = juce::Time::getMillisecondCounterHiRes();
    }

private:
    void watch()
    {
        while (!stop)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const std::lock_guard<std::mutex> lock (mutex);

            if (juce::Time::getMillisecondCounterHiRes() - startedMs > maxMsPerInput)
            {
                std::cerr << "one input took more than " << maxMsPerInput / 1000.0
                          << " s; input (MemoryBlock::fromBase64Encoding): " << current.toBase64Encoding() << std::endl;
                std::abort();
            }
        }
    }

    static constexpr double maxMsPerInput = 15000.0;
    std::mutex mutex;
    juce::MemoryBlock current;
    double startedMs = juce::Time::getMillisecondCounterHiRes();
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A record the reader gave back keeps its values when written and read again.
void checkRoundTrip (const PresetRecord& record, const juce::File& file)
{
    if (!write (file, record))
        return;

    const auto back = read (file);
    ASSERT_TRUE (back.has_value());

    for (const auto& value : record.values)
    {
        const auto number = (double) value.value;

        if (!std::isfinite (number) || value.name.toString().startsWith ("preset"))
            continue;

        const auto* again = back->values.getVarPointer (value.name);

        // Written with the framework's number texts, which keep about 16 significant digits.
        if (again != nullptr)
        {
            EXPECT_NEAR ((double) *again, number, 1.0e-13 * juce::jmax (1.0, std::abs (number)))
                << value.name.toString();
        }
    }
}
} // namespace

TEST (PresetReaderFuzz, SurvivesMutatedFiles)
{
    const auto seed = brimel::test::fuzzSeed (fixedSeed);
    const auto iterations = environmentNumber ("BRIMEL_FUZZ_ITERATIONS", 20000);
    const auto seconds = environmentNumber ("BRIMEL_FUZZ_SECONDS", std::numeric_limits<int>::max());
    std::cout << "BRIMEL_FUZZ_SEED=" << seed << std::endl;

    Mutator mutator (seed);
    const auto folder = testing_helpers::uniqueTempFolder ("brimel-fuzz-");
    const auto file = folder.getChildFile ("Fuzz.brimel");
    const auto roundTrip = folder.getChildFile ("RoundTrip.brimel");

    const auto stopAt = juce::Time::getMillisecondCounterHiRes() + 1000.0 * (double) seconds;
    juce::MemoryBlock input;
    Watchdog watchdog;
    juce::int64 done = 0, accepted = 0;

    for (; done < iterations && juce::Time::getMillisecondCounterHiRes() < stopAt; ++done)
    {
        const juce::String seedText (juce::CharPointer_UTF8 (seeds[mutator.random.nextInt ((int) std::size (seeds))]));

        if (input.isEmpty() || mutator.random.nextInt (4) == 0)
            input = juce::MemoryBlock (seedText.toRawUTF8(), seedText.getNumBytesAsUTF8());

        input = mutator.mutate (input);

        if (input.getSize() > 64 * 1024)
            input.setSize (64 * 1024);

        watchdog.starting (input);

        // Mostly the parser alone; every so often the whole path through a file.
        std::optional<PresetRecord> record;

        if (done % 50 == 0)
        {
            ASSERT_TRUE (file.replaceWithData (input.getData(), input.getSize()));
            record = read (file);
        }
        else
        {
            if (const auto text = keldor::textFromUtf8 (input.getData(), input.getSize()))
                record = parse (*text, "Fuzz");
        }

        if (record.has_value())
        {
            ++accepted;

            if (done % 25 == 0)
                checkRoundTrip (*record, roundTrip);
        }

        if (HasFailure())
        {
            ADD_FAILURE() << "input (MemoryBlock::fromBase64Encoding): " << input.toBase64Encoding();
            break;
        }
    }

    std::cout << done << " inputs, " << accepted << " read as presets" << std::endl;
    folder.deleteRecursively();
    EXPECT_GT (done, 0);
}

// Inputs that once made a run fail (the seed that found each is beside it), kept so that the suite
// tries them whatever the generator draws: each is read, and what reads is written and read back.
TEST (PresetReaderFuzz, EveryInputThatOnceFailedReadsBackOrIsRefused)
{
    const char* const failed[] = {
        // BRIMEL_FUZZ_SEED=1797296814568
        "295.7Hlbo0VYrAmbkMWYzAxYgkla8HBHwT1LfHBHvIGbxAmbvIGbxAmbvIGbxU1bkQGUgc1b8HxHAsiXrXRb08Fc6LFKjYRb08Fc6HBHvIWY"
        "yUFcDU1biIWZvQWYyUFcTE1Yy0iHiDzNhwhIwU2azsyXrPlIwU2azsiHf.mbkMWYzQTYyMlboAGckMWYzQUXmMWOhLRP6HFKlDWcuQ2NiwBY"
        "lDWcuQ2Nh.BbxU1bkQGQkM2XxkFbzU1bkQGUgc1b8HxHAsiXrXRb08Fc6LFKjYRb08Fc6HBHvIWYyUFcDU1biIWZvQWYyUFcTE1Yy0iHiDzN"
        "hwhIwU2azsyXrPlIwU2azsiHf.mbkMWYzQTYyMlboAGco8la8HxErQ2NlDVavsiIiDCL6HxK9.",
        // BRIMEL_FUZZ_SEED=1797297031814
        "490.7Hlbo0VYrAmbkMWYzAxYgkla8HBHwT1LfHBHvIWYyUFcTE1Yy0iHiDvNhwhIwU2azsyXrPlIwU2azsiHf.mbkMWYzQTYyMlboAGco8la"
        "8HhIrQ2NlDVavsiIiDCL6HxK9DVak0iHCmp3FJoHu3iHf.mbkMWYzQTYyMlboAGco8la8HhIrQ2NlDVavsiIiDCL6HxK9HBHvIWYyUFcDU1b"
        "iIWZvQWZu4VOhXBazsiIg0Fb6XxHw.yNh7hOh.BbxU1bkQGQkM2XxkFbzk1at0iHlvFc6XRXsA2NlLRLvriHu3iHf.mbkMWYzQTYyMlboAGc"
        "o8la8HhIrQ2NlDVavsiIiDCL6HxK9HBHvIWYyUFcDU1biIWZvQWZu4VOhXBazsiIg0Fb6XxHw.yNh7hOh.BbxU1bkQGQkM2XxkFbzk1at0iH"
        "lvFc6XRXsA2NlLRLvriHu3iHf.mbkMWYzQTYyMlboAGco8la8HhIrQ2NlDVavsiIiDCL6HxK9HBHvIWYyUFcDU1biIWZvQWZu4VOhXBazsiI"
        "g0Fb6XxHw.yNh7hOh.BbxU1bkQGQkM2XxkFbzk1at0iHlvFc6XRXsA2NlLRLvriHu3iHf.mbkMWYzQTYyMlboAGco8la8HhIrQ2NlDVavsiI"
        "iDCL6HxK9.",
    };

    const auto folder = testing_helpers::uniqueTempFolder ("brimel-fuzz-");

    for (const auto* encoded : failed)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (input.fromBase64Encoding (encoded));
        SCOPED_TRACE (encoded);

        const auto text = keldor::textFromUtf8 (input.getData(), input.getSize());
        ASSERT_TRUE (text.has_value());
        if (const auto record = parse (*text, "Fuzz"))
            checkRoundTrip (*record, folder.getChildFile ("RoundTrip.brimel"));
    }

    folder.deleteRecursively();
}
