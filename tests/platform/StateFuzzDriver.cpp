// Feeds mutated host states to setStateInformation. Built with libFuzzer when the compiler
// offers it (BRIMEL_LIBFUZZER); otherwise a plain driver that mutates the golden states with
// a fixed seed for a bounded number of runs, which CI runs under the sanitizers.
//
// Besides not crashing, every input must leave an instance whose own saved state the restore
// accepts and saves back to the same bytes.

#include "engine/BrimelProcessor.h"
#include "tests/helpers/FuzzSeed.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{

juce::MemoryBlock save (BrimelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Keeps the input and ends the run, so the failure can be replayed and turned into a test. */
[[noreturn]] void failWith (const std::uint8_t* data, size_t size)
{
    juce::File::getCurrentWorkingDirectory().getChildFile ("state-fuzz-failure.bin").replaceWithData (data, size);
    std::abort();
}

void runOne (BrimelProcessor& processor, const std::uint8_t* data, size_t size)
{
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    const auto first = save (processor);
    const auto restored = processor.loadState (first.getData(), (int) first.getSize());
    const auto second = save (processor);

    if (!restored)
    {
        std::fprintf (stderr, "A saved state was refused by the restore (%d bytes)\n", (int) first.getSize());
        failWith (data, size);
    }

    if (first != second)
    {
        const auto text = [] (const juce::MemoryBlock& block)
        {
            return block.getSize() > 9
                       ? juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9)
                       : juce::String();
        };
        std::fprintf (stderr, "A saved state did not save back to the same bytes:\n%s\n%s\n", text (first).toRawUTF8(),
                      text (second).toRawUTF8());
        failWith (data, size);
    }
}

} // namespace

#ifdef BRIMEL_LIBFUZZER

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Both live for the whole process: libFuzzer never returns to tear them down in order.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new BrimelProcessor();
    juce::ignoreUnused (juceRuntime);
    runOne (*processor, data, size);
    return 0;
}

#else

namespace
{

/** xorshift64: the same mutations on every machine, so a failure reproduces from its run number. */
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t below (size_t n) { return n == 0 ? 0 : (size_t) (next() % n); }
};

const char* const interesting[] = {"nan",
                                   "-inf",
                                   "inf",
                                   "1e39",
                                   "-1e308",
                                   "0",
                                   "-0",
                                   "4294967296",
                                   "120",
                                   "127",
                                   "-1",
                                   "\"",
                                   "&#0;",
                                   "&amp;",
                                   "<",
                                   ">",
                                   "/>",
                                   "<!--",
                                   "PARAM",
                                   "MIDI",
                                   "<CC cc=\"7\" param=\"gain\"/>",
                                   "presetBank=\"user\"",
                                   "presetName=\"../../x\"",
                                   "uiSize=\"1e9\"",
                                   "\xff\xfe",
                                   "\0"};

void insertText (std::vector<std::uint8_t>& bytes, size_t at, const char* text)
{
    const auto length = std::strlen (text) + (text[0] == 0 ? 1 : 0);
    bytes.insert (bytes.begin() + (std::ptrdiff_t) at, text, text + length);
}

std::vector<std::uint8_t> mutate (const std::vector<std::vector<std::uint8_t>>& seeds, Random& random)
{
    auto bytes = seeds[random.below (seeds.size())];
    const auto steps = 1 + random.below (6);

    for (size_t s = 0; s < steps; ++s)
    {
        const auto at = random.below (bytes.size() + 1);
        switch (random.below (7))
        {
            case 0:
                if (at < bytes.size())
                    bytes[at] ^= (std::uint8_t) (1u << random.below (8));
                break;
            case 1:
                bytes.insert (bytes.begin() + (std::ptrdiff_t) at, (std::uint8_t) random.next());
                break;
            case 2:
                if (at < bytes.size())
                    bytes.erase (bytes.begin() + (std::ptrdiff_t) at,
                                 bytes.begin() +
                                     (std::ptrdiff_t) juce::jmin (bytes.size(), at + 1 + random.below (16)));
                break;
            case 3:
                insertText (bytes, at, interesting[random.below (std::size (interesting))]);
                break;
            case 4:
                if (at < bytes.size())
                {
                    const auto length = juce::jmin (bytes.size() - at, 1 + random.below (64));
                    const std::vector<std::uint8_t> copy (bytes.begin() + (std::ptrdiff_t) at,
                                                          bytes.begin() + (std::ptrdiff_t) (at + length));
                    const auto to = random.below (bytes.size() + 1);
                    bytes.insert (bytes.begin() + (std::ptrdiff_t) to, copy.begin(), copy.end());
                }
                break;
            case 5:
                bytes.resize (at);
                break;
            default:
            {
                const auto& other = seeds[random.below (seeds.size())];
                const auto from = random.below (other.size());
                bytes.insert (bytes.begin() + (std::ptrdiff_t) at, other.begin() + (std::ptrdiff_t) from, other.end());
                break;
            }
        }
    }

    // Mostly keep the envelope's length right, so the mutations reach the XML parser.
    if (bytes.size() > 9 && random.below (4) != 0)
    {
        const auto length = (std::uint32_t) (bytes.size() - 9);
        for (int i = 0; i < 4; ++i)
            bytes[4 + (size_t) i] = (std::uint8_t) (length >> (8 * i));
    }
    return bytes;
}

} // namespace

/** brimel_state_fuzz <folder of seed states> [runs] */
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder> [runs]\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::vector<std::uint8_t>> seeds;
    // In the order of their names, not the file system's, so a run mutates the same seeds everywhere.
    auto files = juce::File (argv[1]).findChildFiles (juce::File::findFiles, false, "*.bin");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        if (file.loadFileAsData (block))
            seeds.emplace_back (static_cast<const std::uint8_t*> (block.getData()),
                                static_cast<const std::uint8_t*> (block.getData()) + block.getSize());
    }
    if (seeds.empty())
    {
        std::fprintf (stderr, "no seed states in %s\n", argv[1]);
        return 2;
    }

    const auto runs = argc > 2 ? std::atol (argv[2]) : 2000L;
    const auto runSeed = (std::uint64_t) brimel::test::fuzzSeed ((juce::int64) 0x9e3779b97f4a7c15ull);
    std::printf ("BRIMEL_FUZZ_SEED=%lld\n", (long long) runSeed);
    Random random{runSeed == 0 ? 1 : runSeed};
    BrimelProcessor processor;
    const auto* lastInput = std::getenv ("BRIMEL_STATE_FUZZ_LAST");
    for (const auto& seed : seeds)
        runOne (processor, seed.data(), seed.size());

    for (long run = 0; run < runs; ++run)
    {
        const auto input = mutate (seeds, random);
        if (lastInput != nullptr) // for a hang: the input that was running
            juce::File (lastInput).replaceWithData (input.data(), input.size());
        runOne (processor, input.data(), input.size());
    }

    std::printf ("%ld mutated states from %zu seeds: no fault\n", runs, seeds.size());
    return 0;
}

#endif
