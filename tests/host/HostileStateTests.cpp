// Host states made to hurt, given to both built modules the way a host gives them: each is refused
// (the instance keeps what it had) or read as the plain state it stands for, and whatever an
// instance then saves restores in the other module. None may take longer than a normal state by
// more than its size: a test that completes is the hang detector; the figures are in the bench.
#include "ClapHost.h"
#include "helpers/HostedPlugin.h"
#include "helpers/WorstCaseXml.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace clap = brimel::test::clap;
using testing_helpers::filledTo;
using testing_helpers::manyAttributes;
using testing_helpers::stateEnvelope;

// What both modules promise: no state above a mebibyte is read, nor one with more than 4096 element
// and attribute names (a full state of ours has under five hundred).
constexpr int stateCap = 1024 * 1024;
constexpr int mostNames = 4096;
constexpr int envelopeBytes = 9; // "VC2!", the length, and the closing zero byte

/** Normalised parameter values by the number both wrappers give a parameter. */
using Values = std::map<juce::String, double>;

/** Runs every message posted so far, so nothing a restore left queued is missed. */
void drainMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    ASSERT_TRUE (brimel::test::pumpUntil ([&] { return *done; }, 60000));
}

/** One instance of either module, driven as its host drives it. */
struct Instance
{
    virtual ~Instance() = default;
    /** False when the module said it refused the state; a VST3 host is never told. */
    virtual bool load (const juce::MemoryBlock& ours) = 0;
    virtual juce::MemoryBlock save() = 0;
    virtual Values values() = 0;
    virtual void automate (const juce::String& id, double normalised) = 0;
};

struct Vst3Instance : Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin = brimel::test::loadBrimel();

    bool load (const juce::MemoryBlock& ours) override
    {
        const auto hosted = brimel::test::asHostedState (ours);
        plugin->setStateInformation (hosted.getData(), (int) hosted.getSize());
        drainMessages();
        return true;
    }

    juce::MemoryBlock save() override { return brimel::test::savedState (*plugin); }

    Values values() override
    {
        Values result;
        for (auto* p : brimel::test::hostParameters (*plugin))
            result[brimel::test::parameterId (*p)] = p->getValue();
        return result;
    }

    void automate (const juce::String& id, double normalised) override
    {
        brimel::test::setNormalised (*plugin, id, (float) normalised);
    }
};

struct ClapInstance : Instance
{
    std::shared_ptr<clap::ClapModule> module;
    std::unique_ptr<clap::HostedClap> hosted;

    explicit ClapInstance (std::shared_ptr<clap::ClapModule> m)
        : module (std::move (m))
        , hosted (std::make_unique<clap::HostedClap> (*module, clap::brimelPluginId))
    {
        EXPECT_TRUE (hosted->init());
    }

    bool load (const juce::MemoryBlock& ours) override
    {
        const auto* bytes = static_cast<const uint8_t*> (ours.getData());
        const auto accepted = hosted->loadState ({bytes, bytes + ours.getSize()});
        drainMessages();
        return accepted;
    }

    juce::MemoryBlock save() override
    {
        const auto bytes = hosted->saveState();
        return {bytes.data(), bytes.size()};
    }

    Values values() override
    {
        Values result;
        for (const auto& info : hosted->parameterInfos())
            result[juce::String ((juce::int64) info.id)] =
                clap::normalisedValue (info, hosted->parameterValue (info.id));
        return result;
    }

    void automate (const juce::String& id, double normalised) override
    {
        for (const auto& info : hosted->parameterInfos())
            if (info.id == (clap_id) brimel::test::parameterNumberFor (id))
            {
                clap::EventList events;
                events.addParamValue (0, info.id, clap::plainValue (info, normalised));
                hosted->flush (events);
            }
    }
};

void expectSameValues (const Values& actual, const Values& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, tolerance) << "parameter " << id;
}

struct HostileCase
{
    const char* what;
    juce::MemoryBlock state;
    /** The plain state it is to be read as; none when it is to be refused. */
    std::optional<juce::String> readAs;
};

// The unit serial is drawn at random for a fresh instance; every state here sets it.
const juce::String serial{R"(<PARAM id="unitSerial" value="1234"/>)"};
const juce::String twoValues{serial + R"(<PARAM id="gain" value="60"/><PARAM id="mix" value="20"/>)"};

std::vector<HostileCase> hostileCases()
{
    // A double quote in a single-quoted value is written back as an entity six bytes long: a save
    // from a state at the cap would not fit under it unless the save makes room.
    const auto atTheCap =
        filledTo ("<BRIMEL presetName='@'" + manyAttributes (mostNames - 11) + ">" + twoValues + "</BRIMEL>",
                  stateCap - envelopeBytes, '"');
    const auto oneNameMore =
        filledTo ("<BRIMEL presetName='@'" + manyAttributes (mostNames - 10) + ">" + twoValues + "</BRIMEL>",
                  stateCap - 1000, 'x');
    const auto oneByteOver =
        filledTo ("<BRIMEL presetName='@'>" + twoValues + "</BRIMEL>", stateCap - envelopeBytes + 1, 'x');

    // The framework's parser builds a value one piece at a time, copying it whole each time.
    const auto escapedName = juce::String::repeatedString ("&#12354;", 2000);
    const auto referencesOnly = juce::String::repeatedString ("&amp;", 200000);

    // Under the caps as restored, over them as saved: the save adds the current parameters' names
    // to those it carries over, and writes every character outside ASCII as a reference.
    juce::MemoryOutputStream laterParameters;
    for (int i = 0; i < 1350; ++i)
        laterParameters << "<PARAM id=\"later" << i << "\" value=\"1\"/>";
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xe3\x81\x82"), 60000);

    return {
        {"1,350 parameters of a later version (4,060 names, 4,127 saved)",
         stateEnvelope ("<BRIMEL>" + twoValues + laterParameters.toString() + "</BRIMEL>"),
         "<BRIMEL>" + twoValues + "</BRIMEL>"},
        {"a name of 60,000 characters written as references",
         stateEnvelope ("<BRIMEL presetName=\"" + longName + "\">" + twoValues + "</BRIMEL>"),
         "<BRIMEL>" + twoValues + "</BRIMEL>"},
        {"exponents the framework's number reader wraps around",
         stateEnvelope ("<BRIMEL>" + serial +
                        R"(<PARAM id="gain" value="1e4294967297"/><PARAM id="mix" value="1e-4294967297"/></BRIMEL>)"),
         "<BRIMEL>" + serial + R"(<PARAM id="gain"/><PARAM id="mix" value="0"/></BRIMEL>)"},
        {"the most names, filling the cap", stateEnvelope (atTheCap), "<BRIMEL>" + twoValues + "</BRIMEL>"},
        {"one name more than that", stateEnvelope (oneNameMore), std::nullopt},
        {"90,000 attributes in 990 kB",
         stateEnvelope ("<BRIMEL" + manyAttributes (90000) + ">" + twoValues + "</BRIMEL>"), std::nullopt},
        {"a name of 2,000 escaped characters",
         stateEnvelope ("<BRIMEL presetName=\"" + escapedName + "\">" + twoValues + "</BRIMEL>"),
         "<BRIMEL>" + twoValues + "</BRIMEL>"},
        {"a name of 200,000 references",
         stateEnvelope ("<BRIMEL presetName=\"" + referencesOnly + "\">" + twoValues + "</BRIMEL>"), std::nullopt},
        {"one byte over the cap", stateEnvelope (oneByteOver), std::nullopt},
    };
}

using MakeInstance = std::function<std::unique_ptr<Instance>()>;

void checkHostileStates (const MakeInstance& make, const MakeInstance& makeOther)
{
    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.what);

        // Settings the hostile state would change, were it read.
        auto instance = make();
        instance->automate ("gain", 0.9);
        instance->automate ("mix", 0.1);
        const auto before = instance->values();

        const auto accepted = instance->load (c.state);

        if (!c.readAs.has_value())
        {
            expectSameValues (instance->values(), before, 0.0);
            continue;
        }

        auto plain = make();
        ASSERT_TRUE (plain->load (stateEnvelope (*c.readAs)));
        EXPECT_TRUE (accepted);
        expectSameValues (instance->values(), plain->values(), 0.0);

        // Nothing is lost: what the instance saves now, the other module restores.
        const auto saved = instance->save();
        EXPECT_LE (saved.getSize(), (size_t) stateCap);
        auto other = makeOther();
        ASSERT_TRUE (other->load (saved));
        expectSameValues (other->values(), plain->values(), 1.0e-6);
    }
}

struct HostileStates : ::testing::Test
{
    std::shared_ptr<clap::ClapModule> clapModule = std::make_shared<clap::ClapModule> (BRIMEL_CLAP_PATH);

    MakeInstance vst3 = [] { return std::make_unique<Vst3Instance>(); };
    MakeInstance clapInstance = [this] { return std::make_unique<ClapInstance> (clapModule); };

    void SetUp() override { ASSERT_TRUE (clapModule->isLoaded()) << clapModule->error(); }
};

TEST_F (HostileStates, TheVst3ModuleRefusesThemOrReadsThemAsTheirPlainForm)
{
    checkHostileStates (vst3, clapInstance);
}

TEST_F (HostileStates, TheClapModuleRefusesThemOrReadsThemAsTheirPlainForm)
{
    checkHostileStates (clapInstance, vst3);
}

} // namespace
