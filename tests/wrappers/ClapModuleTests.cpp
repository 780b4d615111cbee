/*
 * Host-side tests that load CLAP plug-in binaries through the ClapModule and HostedClap helpers
 * and drive them as a host would: create and init, optionally activate, process audio with event
 * lists, flush parameters, save and load state, pump the main thread and open the editor on an X
 * display. A parameterised suite runs the same general checks against a third-party plug-in and
 * then the plug-in under test, so a host-side fault shows up on the first one. The remaining
 * fixtures check the plug-in under test alone: its descriptor, parameter ids and texts, ports,
 * state bytes, message loop, latency restarts, layouts and sample-accurate automation. Most tests
 * end by expecting that the host saw no call on the wrong thread.
 */
#include "ClapHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

using namespace brimel::test::clap;

namespace
{

// One plug-in binary to test: a display name, which also becomes the test-name suffix, and its
// file path.
struct Subject
{
    const char* name;
    const char* path;
};

// A test signal of `channels` channels of `frames` samples at amplitude 0.25; each channel is one
// radian further on in phase, so the channels differ, and one cycle lasts about 203 samples (2π /
// 0.031).
std::vector<std::vector<float>> sineBlock (size_t frames, size_t channels = 2)
{
    std::vector<std::vector<float>> audio (channels, std::vector<float> (frames));
    // For example sample 0 of channel 1 is 0.25 × sin(1) ≈ 0.21, while channel 0 starts at 0.
    for (size_t ch = 0; ch < channels; ++ch)
        for (size_t i = 0; i < frames; ++i)
            audio[ch][i] = 0.25f * (float) std::sin (0.031 * (double) i + (double) ch);
    return audio;
}

// Returns false at the first NaN or infinity in any channel; empty audio counts as finite.
bool allFinite (const std::vector<std::vector<float>>& audio)
{
    for (auto& channel : audio)
        for (auto sample : channel)
            if (!std::isfinite (sample))
                return false;
    return true;
}

/** The same parameter in both instances agrees within a millionth of its range. */
void expectSameValues (HostedClap& a, HostedClap& b)
{
    // Iterates the parameters of `a` and reads the same ids from `b`; a parameter with range 1 to
    // 9999 may differ by about 0.01.
    for (auto& info : a.parameterInfos())
        EXPECT_NEAR (a.parameterValue (info.id), b.parameterValue (info.id), 1e-6 * (info.max_value - info.min_value))
            << info.name;
}

/** The first automatable parameter that is not the bypass switch. */
const clap_param_info_t* automatableParameter (const std::vector<clap_param_info_t>& infos)
{
    // A parameter must be automatable and neither bypass nor read-only. The returned pointer
    // points into `infos`, so that vector has to outlive it; null when nothing qualifies.
    for (auto& info : infos)
        if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0 &&
            (info.flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_READONLY)) == 0)
            return &info;
    return nullptr;
}

//==============================================================================
// The same host-side checks for every plug-in: the third-party one proves the host first.
class ClapHostTest : public testing::TestWithParam<Subject>
{
protected:
    // Loads the binary and takes the first descriptor of its factory; every test of the suite then
    // creates instances of that descriptor only.
    void SetUp() override
    {
        module = std::make_unique<ClapModule> (GetParam().path);
        ASSERT_TRUE (module->isLoaded()) << GetParam().path << ": " << module->error();
        // A factory with no plug-ins would leave no descriptor to test, so the whole test stops
        // here.
        ASSERT_GE (module->factory->get_plugin_count (module->factory), 1u);
        descriptor = module->factory->get_plugin_descriptor (module->factory, 0);
        ASSERT_NE (descriptor, nullptr);
    }

    // Creates and initialises one instance. The expectations record failures without stopping the
    // test, and `&&` skips init on an instance that was not created.
    std::unique_ptr<HostedClap> create()
    {
        auto hosted = std::make_unique<HostedClap> (*module, descriptor->id);
        EXPECT_TRUE (hosted->isCreated());
        EXPECT_TRUE (hosted->isCreated() && hosted->init());
        return hosted;
    }

    // Owns the loaded binary; instances made by create() borrow it.
    std::unique_ptr<ClapModule> module;
    const clap_plugin_descriptor_t* descriptor = nullptr;
};

TEST_P (ClapHostTest, FactoryDescribesAndCreatesOnlyItsOwnPlugin)
{
    EXPECT_TRUE (clap_version_is_compatible (descriptor->clap_version));
    ASSERT_NE (descriptor->id, nullptr);
    ASSERT_NE (descriptor->name, nullptr);
    EXPECT_GT (std::strlen (descriptor->id), 0u);
    ASSERT_NE (descriptor->features, nullptr);
    EXPECT_NE (descriptor->features[0], nullptr);

    auto hosted = create();
    // The plug-in must hand back the very descriptor pointer the factory gave out, not a copy.
    EXPECT_EQ (hosted->plugin->desc, descriptor);
    EXPECT_EQ (hosted->threadViolations, 0);
}

// A strict host here rejects timers or file descriptors registered during init; ruleViolations
// counts such refusals and anything else the strict rules forbid.
TEST_P (ClapHostTest, RunsUnderAHostThatLearnsItsExtensionsOnlyAfterInit)
{
    // A strict host knows nothing of the plug-in's callbacks while init runs: a timer or fd
    // registered from inside init has nobody to call and is refused.
    HostedClap hosted (*module, descriptor->id, HostRules::strict);
    ASSERT_TRUE (hosted.isCreated());
    ASSERT_TRUE (hosted.init());
    // Main-thread work is pumped before activation, the point at which the plug-in can register
    // its callbacks with the host.
    hosted.pumpMainThread (50);
    ASSERT_TRUE (hosted.activate (48000.0, 1, 512));

    auto audio = sineBlock (2048);
    // 2048 frames in 512-frame blocks gives four process calls.
    hosted.processInBlocks (audio, {512});
    EXPECT_TRUE (allFinite (audio));
    hosted.pumpMainThread (100);
    hosted.deactivate();

    EXPECT_EQ (hosted.ruleViolations, 0);
    EXPECT_EQ (hosted.threadViolations, 0);
}

// Checks each parameter's description against itself and its text conversion in both directions.
TEST_P (ClapHostTest, ParametersDescribeThemselvesAndConvertText)
{
    auto hosted = create();
    ASSERT_NE (hosted->params, nullptr);

    const auto infos = hosted->parameterInfos();
    ASSERT_EQ (infos.size(), hosted->params->count (hosted->plugin));
    ASSERT_FALSE (infos.empty());

    std::set<clap_id> ids;
    for (auto& info : infos)
    {
        SCOPED_TRACE (info.name);
        // set::insert reports false in `.second` when the id is already present, which catches two
        // parameters with one id.
        EXPECT_TRUE (ids.insert (info.id).second) << "duplicate id";
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        EXPECT_GT (std::strlen (info.name), 0u);
        EXPECT_LE (info.min_value, info.default_value);
        EXPECT_LE (info.default_value, info.max_value);

        const auto value = hosted->parameterValue (info.id);
        EXPECT_GE (value, info.min_value);
        EXPECT_LE (value, info.max_value);

        // Zero-filled so that strlen stays inside the buffer even if the plug-in writes nothing.
        char text[256]{};
        ASSERT_TRUE (hosted->params->value_to_text (hosted->plugin, info.id, value, text, sizeof (text)));
        EXPECT_GT (std::strlen (text), 0u);

        // A value shown by the plug-in reads back to a value that shows the same text.
        double parsed = 0.0;
        // Parsing may be refused; only when it succeeds must the parsed value print the same text
        // again.
        if (hosted->params->text_to_value (hosted->plugin, info.id, text, &parsed))
        {
            char again[256]{};
            ASSERT_TRUE (hosted->params->value_to_text (hosted->plugin, info.id, parsed, again, sizeof (again)));
            EXPECT_STREQ (text, again);
        }
    }

    EXPECT_EQ (hosted->threadViolations, 0);
}

TEST_P (ClapHostTest, MainAudioPortsAreStereo)
{
    auto hosted = create();
    ASSERT_NE (hosted->audioPorts, nullptr);

    // Checks port 0 on the input side and on the output side.
    for (bool isInput : {true, false})
    {
        ASSERT_GE (hosted->audioPorts->count (hosted->plugin, isInput), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE (hosted->audioPorts->get (hosted->plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
}

// Block sizes run up then down again (1, 17, 512, 4096, 17, 1); each lies between 1 and 4096, the
// frame counts passed to activate.
TEST_P (ClapHostTest, ProcessesBlocksOfEverySizeWithAutomationAtSampleOffsets)
{
    auto hosted = create();
    ASSERT_TRUE (hosted->activate (48000.0, 1, 4096));

    const auto infos = hosted->parameterInfos();
    const auto* automated = automatableParameter (infos);
    ASSERT_NE (automated, nullptr);

    for (uint32_t frames : {1u, 17u, 512u, 4096u, 17u, 1u})
    {
        SCOPED_TRACE (frames);
        auto input = sineBlock (frames);
        std::vector<std::vector<float>> output (2, std::vector<float> (frames, 0.0f));

        EventList events;
        // Events are spaced 1 + frames/4 apart: for 17 frames at 0, 5, 10 and 15; for 512 at 0,
        // 129, 258 and 387; one event at 0 for a single frame. Even times get the plain value of
        // 0.25 and odd ones that of 0.75, so the parameter alternates.
        for (uint32_t time = 0; time < frames; time += 1 + frames / 4)
            events.addParamValue (time, automated->id, plainValue (*automated, time % 2 == 0 ? 0.25 : 0.75));

        const auto status =
            hosted->process ({input[0].data(), input[1].data()}, {output[0].data(), output[1].data()}, frames, &events);
        EXPECT_NE (status, CLAP_PROCESS_ERROR);
        EXPECT_TRUE (allFinite (output));
    }

    // In-place processing, as hosts with shared buffers do it.
    auto audio = sineBlock (512);
    // Input and output pointers are the same buffers here.
    EXPECT_NE (hosted->process ({audio[0].data(), audio[1].data()}, {audio[0].data(), audio[1].data()}, 512),
               CLAP_PROCESS_ERROR);
    EXPECT_TRUE (allFinite (audio));

    hosted->deactivate();
    // Reactivation at another rate and block range must work after a deactivate.
    ASSERT_TRUE (hosted->activate (44100.0, 32, 256));
    auto again = sineBlock (256);
    hosted->processInBlocks (again, {256});
    EXPECT_TRUE (allFinite (again));
    EXPECT_EQ (hosted->threadViolations, 0);
}

// Every writable non-bypass parameter is moved to the plain value of 0.37 so that the saved state
// differs from the defaults.
TEST_P (ClapHostTest, StateRestoresIntoASecondInstance)
{
    auto first = create();
    const auto infos = first->parameterInfos();

    EventList changes;
    for (auto& info : infos)
        if ((info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS)) == 0)
            changes.addParamValue (0, info.id, plainValue (info, 0.37));
    first->flush (changes);

    const auto* automated = automatableParameter (infos);
    ASSERT_NE (automated, nullptr);
    // The tolerance is a thousandth of the parameter's range.
    EXPECT_NEAR (first->parameterValue (automated->id), plainValue (*automated, 0.37),
                 1e-3 * (automated->max_value - automated->min_value));

    const auto saved = first->saveState();
    ASSERT_FALSE (saved.empty());

    // A fresh instance of the same plug-in loads the first one's state.
    auto second = create();
    ASSERT_TRUE (second->loadState (saved));
    expectSameValues (*first, *second);

    // Saving again gives a state that restores the same values once more.
    auto third = create();
    // A state saved by the restored instance must restore the same values again, which catches
    // anything lost on the second save.
    ASSERT_TRUE (third->loadState (second->saveState()));
    expectSameValues (*first, *third);
    EXPECT_EQ (first->threadViolations + second->threadViolations + third->threadViolations, 0);
}

TEST_P (ClapHostTest, LatencyIsReportedAfterActivation)
{
    auto hosted = create();
    ASSERT_TRUE (hosted->activate (48000.0, 1, 1024));

    // The test passes as skipped when the plug-in offers no latency extension.
    if (hosted->latency == nullptr)
        GTEST_SKIP() << "no latency extension (allowed for a plug-in without latency)";

    // The latency is in samples, so it must stay under one second at the 48 kHz it was activated
    // with.
    EXPECT_LT (hosted->latency->get (hosted->plugin), 48000u);
    EXPECT_EQ (hosted->threadViolations, 0);
}

// Values runs the subjects in the order listed, so the third-party plug-in is tested first; the
// lambda names each instance after Subject::name, which must therefore contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (ThirdPartyFirst, ClapHostTest,
                          testing::Values (Subject{"ZamCompX2", ZAM_CLAP_PATH}, Subject{"BRIMEL", BRIMEL_CLAP_PATH}),
                          [] (const testing::TestParamInfo<Subject>& subject)
                          { return std::string (subject.param.name); });

//==============================================================================
// BRIMEL.clap itself.

const char* const parameterIds[] = {"gain",       "peakReduction", "mode",     "hf",       "meter",      "bypass",
                                    "cell",       "memory",        "recovery", "catch",    "scHpf",      "scListen",
                                    "stereoMode", "linkAmt",       "drive",    "mix",      "outTrim",    "delta",
                                    "autoGain",   "headroom",      "os",       "tracking", "unitSerial", "tolerance"};

// The framework's string hash (31 x hash + character), masked as the VST3 module masks it.
clap_id stableId (const char* identifier)
{
    // Unsigned 32-bit arithmetic wraps on overflow by definition, so long names stay well-defined.
    // For "os": 'o' = 111, then 31 × 111 + 115 = 3556.
    uint32_t hash = 0;
    for (auto* c = identifier; *c != 0; ++c)
        hash = 31u * hash + (uint32_t) (unsigned char) *c;
    // Clearing the top bit keeps the id within 31 bits.
    return hash & 0x7fffffffu;
}

// One initialised instance of the plug-in under test per test, with helpers that address
// parameters by their string identifiers through stableId.
class BrimelClap : public testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<ClapModule> (BRIMEL_CLAP_PATH);
        ASSERT_TRUE (module->isLoaded()) << module->error();
        hosted = std::make_unique<HostedClap> (*module, brimelPluginId);
        ASSERT_TRUE (hosted->isCreated());
        ASSERT_TRUE (hosted->init());
    }

    // Tests may replace `hosted`; whichever instance is left at the end is checked for thread
    // violations.
    void TearDown() override
    {
        if (hosted != nullptr)
        {
            EXPECT_EQ (hosted->threadViolations, 0);
        }
    }

    // Fails the test when the plug-in refuses the conversion, and returns whatever the zeroed
    // buffer holds then.
    std::string text (const char* id, double value) const
    {
        char buffer[128]{};
        EXPECT_TRUE (hosted->params->value_to_text (hosted->plugin, stableId (id), value, buffer, sizeof (buffer)));
        return buffer;
    }

    // Starts from NaN so that a refused parse can never pass as a number.
    double parse (const char* id, const char* typed) const
    {
        // If the plug-in refuses, NaN comes back and any EXPECT_NEAR against it fails too.
        double value = std::nan ("");
        EXPECT_TRUE (hosted->params->text_to_value (hosted->plugin, stableId (id), typed, &value));
        return value;
    }

    std::unique_ptr<ClapModule> module;
    std::unique_ptr<HostedClap> hosted;
};

TEST_F (BrimelClap, DescriptorNamesTheProduct)
{
    const auto* descriptor = hosted->plugin->desc;
    EXPECT_STREQ (descriptor->id, "com.halvikdsp.brimel");
    EXPECT_STREQ (descriptor->name, "BRIMEL");
    EXPECT_STREQ (descriptor->vendor, "Halvik DSP");
    EXPECT_STREQ (descriptor->version, "1.0.2");

    // Creation must match the whole id: a longer id and a prefix of it both fail.
    HostedClap wrongId (*module, "com.halvikdsp.brimel.other");
    EXPECT_FALSE (wrongId.isCreated());
    HostedClap prefix (*module, "com.halvikdsp");
    EXPECT_FALSE (prefix.isCreated());

    double ignored = 0.0;
    // An id that no parameter has must be refused.
    EXPECT_FALSE (hosted->params->get_value (hosted->plugin, 12345u, &ignored));

    std::vector<std::string> features;
    // The features array ends with a null pointer.
    for (auto* feature = descriptor->features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string>{"audio-effect", "compressor", "stereo"}));
}

// The order of parameterIds must match the plug-in's own order, since infos are compared index by
// index.
TEST_F (BrimelClap, ListsTheTwentyFourParametersWithStableIds)
{
    const auto infos = hosted->parameterInfos();
    ASSERT_EQ (infos.size(), 24u);

    // The largest index of each stepped choice or switch; all of them start at 0. For example "os"
    // runs 0 to 3, and parse("os", "8x") below gives 3.
    const std::map<std::string, double> stepsOf{{"mode", 1},     {"meter", 2},      {"bypass", 1},   {"cell", 2},
                                                {"scListen", 1}, {"stereoMode", 2}, {"delta", 1},    {"autoGain", 1},
                                                {"os", 3},       {"tracking", 1},   {"tolerance", 2}};

    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        const std::string id = parameterIds[i];
        SCOPED_TRACE (id);
        EXPECT_EQ (info.id, stableId (parameterIds[i]));
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, id == "bypass");

        // The serial number is stepped like a choice but runs from 1, not 0.
        if (id == "unitSerial")
        {
            EXPECT_NE (info.flags & CLAP_PARAM_IS_STEPPED, 0u);
            EXPECT_EQ (info.min_value, 1.0);
            EXPECT_EQ (info.max_value, 9999.0);
        }
        else if (auto steps = stepsOf.find (id); steps != stepsOf.end())
        {
            // Choices and switches are stepped in their own indices.
            EXPECT_NE (info.flags & CLAP_PARAM_IS_STEPPED, 0u);
            EXPECT_EQ (info.min_value, 0.0);
            EXPECT_EQ (info.max_value, steps->second);
        }
        else
        {
            // Continuous parameters keep the normalised taper that VST3 hosts see.
            EXPECT_EQ (info.flags & CLAP_PARAM_IS_STEPPED, 0u);
            EXPECT_EQ (info.min_value, 0.0);
            EXPECT_EQ (info.max_value, 1.0);
        }
    }

    EXPECT_STREQ (infos[0].name, "Gain");
    EXPECT_NEAR (infos[0].default_value, 0.4, 1e-6);
    // Index 6 is "cell", index 20 is "os" and index 8 is "recovery" in parameterIds.
    EXPECT_EQ (infos[6].default_value, 1.0);         // "Classic"
    EXPECT_EQ (infos[20].default_value, 1.0);        // 2x oversampling
    EXPECT_NEAR (infos[8].default_value, 0.5, 1e-6); // recovery 1.00x sits mid-way
}

// Continuous parameters are given normalised values, so 0.5 of "headroom" and "outTrim" is
// mid-range; stepped ones are given their index.
TEST_F (BrimelClap, TextsAreTheProcessorsOwnBothWays)
{
    EXPECT_EQ (text ("hf", 0.0), "Flat");
    EXPECT_EQ (text ("headroom", 0.5), "0 dBFS = +18.0 dBu");
    EXPECT_NEAR (parse ("headroom", "0 dBFS = +18.0 dBu"), 0.5, 1e-6);
    EXPECT_EQ (text ("outTrim", 0.5), "0.0 dB");
    EXPECT_EQ (text ("recovery", 0.5), "1.00x");
    EXPECT_EQ (text ("unitSerial", 42.0), "0042");
    // Parsing accepts a prefix before the serial digits and returns the plain number.
    EXPECT_EQ (parse ("unitSerial", "SN-0042"), 42.0);
    EXPECT_EQ (text ("cell", 2.0), "Swift");
    EXPECT_EQ (parse ("os", "8x"), 3.0);
    EXPECT_EQ (text ("bypass", 1.0), "On");
}

TEST_F (BrimelClap, PortsRenderAndMidiInput)
{
    // One MIDI note input and no note output.
    ASSERT_NE (hosted->notePorts, nullptr);
    EXPECT_EQ (hosted->notePorts->count (hosted->plugin, true), 1u);
    EXPECT_EQ (hosted->notePorts->count (hosted->plugin, false), 0u);
    clap_note_port_info_t midiIn{};
    ASSERT_TRUE (hosted->notePorts->get (hosted->plugin, 0, true, &midiIn));
    EXPECT_NE (midiIn.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);

    ASSERT_NE (hosted->render, nullptr);
    // The plug-in must accept both offline and realtime rendering.
    EXPECT_FALSE (hosted->render->has_hard_realtime_requirement (hosted->plugin));
    EXPECT_TRUE (hosted->render->set (hosted->plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (hosted->render->set (hosted->plugin, CLAP_RENDER_REALTIME));

    // Controllers arrive as MIDI; a compressor keeps its audio either way.
    ASSERT_TRUE (hosted->activate (48000.0, 1, 512));
    auto audio = sineBlock (512);
    EventList events;
    // Two controller messages (status 0xb0) on controller 20 at samples 0 and 100.
    events.addMidi (0, 0xb0, 20, 64);
    events.addMidi (100, 0xb0, 20, 100);
    std::vector<std::vector<float>> out (2, std::vector<float> (512));
    // With note events in the list the block must still process normally.
    EXPECT_EQ (hosted->process ({audio[0].data(), audio[1].data()}, {out[0].data(), out[1].data()}, 512, &events),
               CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (allFinite (out));
}

TEST_F (BrimelClap, HostAutomationReachesTheProcessorAtItsSample)
{
    ASSERT_TRUE (hosted->activate (48000.0, 1, 512));
    auto input = sineBlock (512);
    std::vector<std::vector<float>> out (2, std::vector<float> (512));

    // Gain is set three times, at samples 0, 100 and 511, and the choice at 300; after the block
    // the last value of each must be current.
    EventList events;
    events.addParamValue (0, stableId ("gain"), 0.1);
    events.addParamValue (100, stableId ("gain"), 0.2);
    events.addParamValue (300, stableId ("cell"), 2.0);
    events.addParamValue (511, stableId ("gain"), 0.3);
    // Collects what the plug-in sends back to the host during the block.
    EventList sent;
    hosted->process ({input[0].data(), input[1].data()}, {out[0].data(), out[1].data()}, 512, &events, &sent);

    EXPECT_NEAR (hosted->parameterValue (stableId ("gain")), 0.3, 1e-6);
    EXPECT_EQ (hosted->parameterValue (stableId ("cell")), 2.0);

    // The host's own changes are not echoed back to it.
    EXPECT_EQ (sent.countOfType (CLAP_EVENT_PARAM_VALUE), 0);
}

// Parameter changes the host did not make, here from a state load, must be sent back to the host
// on its next flush.
TEST_F (BrimelClap, ChangesMadeInsideThePluginReachTheHost)
{
    EventList changes;
    changes.addParamValue (0, stableId ("gain"), 0.8);
    changes.addParamValue (0, stableId ("os"), 3.0);
    // A flush outside processing applies the changes before the state is saved.
    hosted->flush (changes);
    const auto saved = hosted->saveState();

    // Loading a state changes parameters from inside the plug-in: the host hears each change.
    HostedClap other (*module, brimelPluginId);
    ASSERT_TRUE (other.init());
    ASSERT_TRUE (other.loadState (saved));
    // Pumping lets the plug-in ask the host for a flush, counted in flushRequests.
    other.pumpMainThread (50);
    EXPECT_GT (other.flushRequests, 0);

    EventList sent;
    // An empty input list; only the plug-in's outgoing events are of interest.
    other.flush (EventList(), &sent);
    ASSERT_FALSE (sent.valuesOf (stableId ("gain")).empty());
    // The last value sent for each parameter is the one the state holds.
    EXPECT_NEAR (sent.valuesOf (stableId ("gain")).back(), 0.8, 1e-6);
    ASSERT_FALSE (sent.valuesOf (stableId ("os")).empty());
    EXPECT_EQ (sent.valuesOf (stableId ("os")).back(), 3.0);
    EXPECT_EQ (other.threadViolations, 0);
}

TEST_F (BrimelClap, StateIsTheProcessorsOwnBytes)
{
    // The processor's state is the framework's binary XML with the "BRIMEL" root.
    const auto saved = hosted->saveState();
    // Room for the four-byte header checked next plus more.
    ASSERT_GT (saved.size(), 8u);
    EXPECT_EQ (std::memcmp (saved.data(), "VC2!", 4), 0);
    // The root element's opening tag must appear somewhere in the bytes.
    EXPECT_NE (std::string (saved.begin(), saved.end()).find ("<BRIMEL"), std::string::npos);

    // An empty state is refused.
    EXPECT_FALSE (hosted->loadState ({}));
}

TEST_F (BrimelClap, ARefusedStateReportsFalseAndChangesNothing)
{
    // A session of its own, away from the defaults, so that any change would show.
    EventList changes;
    for (auto& info : hosted->parameterInfos())
        if ((info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS)) == 0)
            changes.addParamValue (0, info.id, plainValue (info, 0.61));
    hosted->flush (changes);
    const auto good = hosted->saveState();

    // Another session to load over it.
    HostedClap other (*module, brimelPluginId);
    ASSERT_TRUE (other.init());
    EventList otherChanges;
    for (auto& info : other.parameterInfos())
        if ((info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS)) == 0)
            otherChanges.addParamValue (0, info.id, plainValue (info, 0.23));
    other.flush (otherChanges);
    const auto before = other.saveState();

    // The third-party module is opened in its own scope so that it unloads before the cases run;
    // if it cannot be used the random bytes stand in for its state.
    std::vector<uint8_t> foreign;
    {
        ClapModule zam (ZAM_CLAP_PATH);
        if (zam.isLoaded())
        {
            HostedClap peer (zam, zam.factory->get_plugin_descriptor (zam.factory, 0)->id);
            if (peer.isCreated() && peer.init())
                foreign = peer.saveState();
        }
    }
    const std::string otherRoot = "<?xml version=\"1.0\"?><COMPRESSOR><PARAM id=\"gain\" value=\"99\"/></COMPRESSOR>";
    // The same four-byte header followed by a little-endian 32-bit length: the loop pushes the low
    // byte first, so a 300-byte text gives 0x2C, 0x01, 0, 0. The text and a terminating zero byte
    // follow.
    std::vector<uint8_t> wrongRoot = {'V', 'C', '2', '!'};
    const auto length = (uint32_t) otherRoot.size();
    for (int shift = 0; shift < 32; shift += 8)
        wrongRoot.push_back ((uint8_t) (length >> shift));
    wrongRoot.insert (wrongRoot.end(), otherRoot.begin(), otherRoot.end());
    wrongRoot.push_back (0);

    // As long as the good state. Each byte is the top eight bits of a 32-bit multiply-and-add step
    // from seed 12345, so the bytes are the same on every run.
    std::vector<uint8_t> random (good.size());
    uint32_t seed = 12345;
    for (auto& byte : random)
        byte = (uint8_t) ((seed = seed * 1664525u + 1013904223u) >> 24);

    struct Case
    {
        const char* description;
        std::vector<uint8_t> bytes;
    };
    // Every case must be refused. The truncated case needs the good state to be at least 20 bytes
    // long.
    const Case cases[] = {
        {"random bytes", random},
        {"damaged: the magic overwritten", [&] { auto b = good; b[1] = 'X'; return b; }()},
        {"truncated: 20 bytes short", std::vector<uint8_t> (good.begin(), good.end() - 20)},
        {"another plug-in's state", foreign.empty() ? random : foreign},
        {"our envelope around another root", wrongRoot},
        {"empty", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_FALSE (other.loadState (c.bytes));
        // Pumping first lets any deferred change from the refused load take effect before the
        // state is compared.
        other.pumpMainThread (20);
        // Byte-equality of the saved state covers everything the state holds at once.
        EXPECT_EQ (other.saveState(), before) << "every parameter, the identity and the MIDI map unchanged";
    }

    // The instance must still take a good state after the refusals.
    EXPECT_TRUE (other.loadState (good)) << "a good state is taken";
    expectSameValues (*hosted, other);
    EXPECT_EQ (other.threadViolations, 0);
}

TEST_F (BrimelClap, RunsTheFrameworksMessageLoopThroughTheHost)
{
    // JUCE's timers and messages need the host's timer or file-descriptor callbacks. They are
    // registered once init has returned, at the main-thread callback the plug-in asks for.
    EXPECT_GT (hosted->callbackRequests, 0);
    hosted->pumpMainThread (120);
    EXPECT_FALSE (hosted->timers.empty());
    EXPECT_FALSE (hosted->fds.empty());
    EXPECT_GT (hosted->timerEvents, 0);
    EXPECT_EQ (hosted->threadViolations, 0);
}

/** Opens the plug-in's editor in a window of the host's on the X display, checks that it embeds
    there, and closes it. */
void expectEditorEmbeds (HostedClap& hosted)
{
    // Null when no X server can be reached, and the test fails there.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    // A bare X server has no window manager: create the atoms one would.
    for (auto* atom : {"WM_PROTOCOLS",
                       "WM_TAKE_FOCUS",
                       "WM_DELETE_WINDOW",
                       "WM_CHANGE_STATE",
                       "WM_STATE",
                       "_NET_WM_PING",
                       "_NET_WM_STATE",
                       "_NET_WM_STATE_HIDDEN",
                       "_NET_WM_STATE_FULLSCREEN",
                       "_NET_WM_WINDOW_TYPE",
                       "_NET_WM_WINDOW_TYPE_NORMAL",
                       "_NET_WM_WINDOW_TYPE_COMBO",
                       "_NET_FRAME_EXTENTS",
                       "_NET_WORKAREA",
                       "_NET_WM_ALLOWED_ACTIONS",
                       "_NET_WM_ACTION_MOVE",
                       "_NET_WM_ACTION_RESIZE",
                       "_NET_WM_ACTION_FULLSCREEN",
                       "_NET_WM_ACTION_MINIMIZE",
                       "_NET_WM_ACTION_CLOSE",
                       "_MOTIF_WM_HINTS",
                       "_WIN_HINTS",
                       "KWM_WIN_DECORATION",
                       "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                       "UTF8_STRING"})
        XInternAtom (display, atom, False);

    // A 1200 × 700 window with no border, mapped and flushed so that the server knows it before
    // the editor asks for a parent.
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);

    ASSERT_NE (hosted.gui, nullptr);
    EXPECT_TRUE (hosted.gui->is_api_supported (hosted.plugin, CLAP_WINDOW_API_X11, false));
    // Embedded mode (false for floating); the editor must report a non-zero size once created.
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (hosted.gui->get_size (hosted.plugin, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (hosted.gui->set_parent (hosted.plugin, &window));
    EXPECT_TRUE (hosted.gui->show (hosted.plugin));
    // The editor opens and paints from the main thread, so it gets time to run before the window
    // tree is read.
    hosted.pumpMainThread (200);

    // The editor's window is now a child of the host's window.
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    // XSync waits until the server has handled this connection's requests, so the tree is read
    // after them.
    XSync (display, False);
    ASSERT_NE (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren), 0);
    EXPECT_GE (numChildren, 1u);
    // Xlib allocates the children list, which the caller must free with XFree.
    if (children != nullptr)
        XFree (children);

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    // The editor is destroyed and its pending work pumped before the parent window and display go
    // away.
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

TEST_F (BrimelClap, EditorEmbedsInAnX11Window)
{
    // Skipped on machines with no DISPLAY variable, such as headless builds.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    expectEditorEmbeds (*hosted);
}

TEST_F (BrimelClap, LoadsUnderAStrictHostWithItsTimersAndEditor)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    // The editor is the first main-thread call after init: the framework's loop must join the
    // host's by then, or the editor never paints.
    HostedClap editorFirst (*module, brimelPluginId, HostRules::strict);
    // Here the editor is the first main-thread call after init, with no pumping before it.
    ASSERT_TRUE (editorFirst.init());
    expectEditorEmbeds (editorFirst);
    EXPECT_FALSE (editorFirst.timers.empty());
    EXPECT_GT (editorFirst.timerEvents, 0);
    EXPECT_EQ (editorFirst.ruleViolations, 0);
    EXPECT_EQ (editorFirst.threadViolations, 0);

    // Activation first: the timer is there when activate returns.
    HostedClap activatedFirst (*module, brimelPluginId, HostRules::strict);
    ASSERT_TRUE (activatedFirst.init());
    // Here activation comes first, and a timer must already exist when activate returns, before
    // any pumping.
    ASSERT_TRUE (activatedFirst.activate (48000.0, 1, 512));
    EXPECT_FALSE (activatedFirst.timers.empty());
    activatedFirst.pumpMainThread (60);
    EXPECT_GT (activatedFirst.timerEvents, 0);
    EXPECT_EQ (activatedFirst.ruleViolations, 0);
}

} // namespace

namespace
{

/** The latency the plug-in reports after activating with the given oversampling choice. */
uint32_t latencyAtOversampling (HostedClap& hosted, double choice)
{
    // Oversampling changes latency, so the choice is applied while deactivated and the latency is
    // read after activating again. Needs the latency extension, which is used without a check.
    hosted.deactivate();
    EventList events;
    events.addParamValue (0, stableId ("os"), choice);
    hosted.flush (events);
    EXPECT_TRUE (hosted.activate (48000.0, 1, 512));
    return hosted.latency->get (hosted.plugin);
}

TEST_F (BrimelClap, LatencyChangeWhileActiveAsksTheHostForARestart)
{
    ASSERT_NE (hosted->latency, nullptr);
    // Choice 0 is 1x and 3 is 8x.
    const auto at1x = latencyAtOversampling (*hosted, 0.0);
    const auto at8x = latencyAtOversampling (*hosted, 3.0);
    ASSERT_NE (at1x, at8x) << "oversampling changes the latency";

    // Back to 1x, so that the switch below is a change.
    latencyAtOversampling (*hosted, 0.0);
    // restartsDone is read atomically because restarts can be counted off the test's thread.
    const auto restartsBefore = hosted->restartsDone.load();

    // Automation switches to 8x while audio runs; the switch completes on the audio thread and the
    // processor's timer publishes the new latency on the main thread.
    EventList toEightTimes;
    // The change arrives at sample 3 of a block while the plug-in is active.
    toEightTimes.addParamValue (3, stableId ("os"), 3.0);
    auto audio = sineBlock (512);
    std::vector<std::vector<float>> out (2, std::vector<float> (512));
    hosted->process ({audio[0].data(), audio[1].data()}, {out[0].data(), out[1].data()}, 512, &toEightTimes);

    // At most 40 further blocks with main-thread pumping, stopping as soon as a restart has been
    // done.
    for (int round = 0; round < 40 && hosted->restartsDone == restartsBefore; ++round)
    {
        hosted->process ({audio[0].data(), audio[1].data()}, {out[0].data(), out[1].data()}, 512);
        hosted->pumpMainThread (10);
    }

    EXPECT_GT (hosted->restartRequests, 0);
    EXPECT_GT (hosted->restartsDone, restartsBefore);
    EXPECT_EQ (hosted->latency->get (hosted->plugin), at8x);
    // While active the plug-in must ask for a restart instead of reporting a changed latency.
    EXPECT_EQ (hosted->latencyChanges, 0); // never "changed" while active
}

} // namespace

namespace
{

// Destroying the only instance makes the next one start the framework from nothing.
TEST_F (BrimelClap, FrameworkStartsAgainAfterTheLastInstanceIsGone)
{
    // The last instance shuts the framework down; a host that creates another one later must get
    // a working plug-in again, with its message loop on the host's main thread.
    hosted.reset();
    hosted = std::make_unique<HostedClap> (*module, brimelPluginId);
    ASSERT_TRUE (hosted->init());
    ASSERT_TRUE (hosted->activate (48000.0, 1, 256));
    EXPECT_FALSE (hosted->timers.empty());

    auto audio = sineBlock (256);
    hosted->processInBlocks (audio, {256});
    EXPECT_TRUE (allFinite (audio));
    hosted->pumpMainThread (60);
}

} // namespace

namespace
{

TEST_F (BrimelClap, OffersTheMonoLayoutsTheProcessorAccepts)
{
    ASSERT_NE (hosted->audioPortsConfig, nullptr);
    // Three layouts: stereo to stereo, mono to mono and mono to stereo.
    ASSERT_EQ (hosted->audioPortsConfig->count (hosted->plugin), 3u);

    // Reads the channel count of port 0 on one side after a layout is selected.
    const auto channelsOf = [this] (bool isInput)
    {
        clap_audio_port_info_t info{};
        EXPECT_TRUE (hosted->audioPorts->get (hosted->plugin, 0, isInput, &info));
        return info.channel_count;
    };

    const std::pair<uint32_t, uint32_t> expected[] = {{2, 2}, {1, 1}, {1, 2}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        clap_audio_ports_config_t config{};
        ASSERT_TRUE (hosted->audioPortsConfig->get (hosted->plugin, i, &config));
        SCOPED_TRACE (config.name);
        EXPECT_EQ (config.main_input_channel_count, expected[i].first);
        EXPECT_EQ (config.main_output_channel_count, expected[i].second);

        // Selecting a layout must change the ports the plug-in reports to match it.
        ASSERT_TRUE (hosted->audioPortsConfig->select (hosted->plugin, config.id));
        EXPECT_EQ (channelsOf (true), expected[i].first);
        EXPECT_EQ (channelsOf (false), expected[i].second);
    }
    // Index 3 lies past the three layouts and must be refused.
    EXPECT_FALSE (hosted->audioPortsConfig->select (hosted->plugin, 3));

    // Mono in, stereo out: both sides carry the one input.
    ASSERT_TRUE (hosted->activate (48000.0, 1, 256));
    // Layouts can be selected only while deactivated; the mono-to-stereo layout selected last
    // stays in force.
    EXPECT_FALSE (hosted->audioPortsConfig->select (hosted->plugin, 0)); // only while deactivated
    auto mono = sineBlock (256, 1);
    std::vector<std::vector<float>> out (2, std::vector<float> (256));
    // One input pointer for the single mono channel.
    EXPECT_EQ (hosted->process ({mono[0].data()}, {out[0].data(), out[1].data()}, 256), CLAP_PROCESS_CONTINUE);
    // Both outputs must carry the same samples exactly.
    EXPECT_EQ (out[0], out[1]);
    EXPECT_TRUE (allFinite (out));
}

} // namespace

namespace
{

TEST_F (BrimelClap, AutomationTakesEffectOnItsOwnSample)
{
    // Both runs start from this instance's saved state in fresh instances, so they differ only in
    // the one event.
    const auto session = hosted->saveState();
    const auto run = [this, &session] (bool withEvent)
    {
        HostedClap instance (*module, brimelPluginId);
        EXPECT_TRUE (instance.init());
        EXPECT_TRUE (instance.loadState (session));
        EXPECT_TRUE (instance.activate (48000.0, 1, 512));

        auto input = sineBlock (512);
        std::vector<std::vector<float>> out (2, std::vector<float> (512));
        EventList events;
        if (withEvent)
            events.addParamValue (300, stableId ("outTrim"), 0.0); // -12 dB from sample 300 on
        instance.process ({input[0].data(), input[1].data()}, {out[0].data(), out[1].data()}, 512, &events);
        return out;
    };

    const auto plain = run (false);
    const auto automated = run (true);

    // Samples before the event must match exactly; ASSERT stops at the first differing sample and
    // prints its index.
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ (plain[0][i], automated[0][i]) << i;

    bool changedAfter = false;
    // From sample 300 on at least one sample must differ.
    for (size_t i = 300; i < 512; ++i)
        changedAfter = changedAfter || plain[0][i] != automated[0][i];
    EXPECT_TRUE (changedAfter);
}

} // namespace

namespace
{

TEST_F (BrimelClap, ActivateRefusesRatesTheProcessingCannotRun)
{
    // From 1 kHz to 768 kHz; anything else, and NaN or infinity, is refused.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each rate with whether activate must accept it; the boundaries 999, 1000, 768000 and 768001
    // pin both limits.
    const std::pair<double, bool> rates[] = {{nan, false},      {inf, false},     {-inf, false},   {0.0, false},
                                             {-48000.0, false}, {1.0, false},     {2.0, false},    {999.0, false},
                                             {1000.0, true},    {44100.0, true},  {768000.0, true}, {768001.0, false}};

    for (const auto& [rate, accepted] : rates)
    {
        SCOPED_TRACE (rate);
        // ASSERT stops the loop at the first rate whose answer is wrong.
        ASSERT_EQ (hosted->activate (rate, 1, 512), accepted);
        if (!accepted)
            continue;

        // One second of audio at that rate comes out finite.
        auto audio = sineBlock ((size_t) rate);
        hosted->processInBlocks (audio, {512, 97});
        EXPECT_TRUE (allFinite (audio));
        // Each accepted activation is undone before the next rate is tried; refused ones leave the
        // instance inactive.
        hosted->deactivate();
    }
}

} // namespace
