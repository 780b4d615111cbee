/*
 * Exercises MidiLearn against a LayoutProcessor. startLearn arms a parameter, and captureMidi
 * binds the next suitable controller and queues incoming values. applyPending then writes the
 * queued values to the parameters and announces changes. Each test gets a fresh processor and
 * MidiLearn from the fixture. The tests cover one-to-one bindings, stepped parameters, change
 * messages and the XML state round trip.
 */
#include "platform/MidiLearn.h"

#include "tests/helpers/LayoutProcessor.h"

#include <gtest/gtest.h>

namespace
{

using testing_helpers::LayoutProcessor;

// Puts a single controller event at sample 0. JUCE channels run from 1 to 16, hence the default of
// 1.
juce::MidiBuffer controller (int cc, int value, int channel = 1)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
    return midi;
}

/** Counts host notifications of one parameter. */
struct NotificationCounter : juce::AudioProcessorListener
{
    explicit NotificationCounter (int indexToWatch)
        : index (indexToWatch)
    {
    }
    // The bool adds 1 only for the watched index, so other parameters' notifications are ignored.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { count += (i == index); }
    // Required by the listener interface and not needed here.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int index;
    int count = 0;
};

/** Counts change messages, delivered synchronously with dispatchPendingMessages(). */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct MidiLearnTest : ::testing::Test
{
    LayoutProcessor processor;
    // Declared after processor so the processor is built first, since MidiLearn is constructed
    // from it.
    keldor::MidiLearn learn{processor};

    float normalised (const juce::String& id) { return processor.parameter (id).getValue(); }
    // Completes a learn and queues value, but the parameter does not move until applyPending runs.
    void learnOn (const juce::String& id, int cc, int value = 0)
    {
        learn.startLearn (id);
        learn.captureMidi (controller (cc, value));
    }
};

// A note, controllers 121 and 123 and a pitch wheel must all leave the learn armed; only a
// controller below 120 binds.
TEST_F (MidiLearnTest, OnlyAControllerBelow120CompletesALearn)
{
    learn.startLearn ("drive");
    EXPECT_EQ (learn.learningParamId(), "drive");

    juce::MidiBuffer other;
    other.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    other.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 1); // reset all controllers
    other.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 2); // all notes off
    other.addEvent (juce::MidiMessage::pitchWheel (1, 8000), 3);
    learn.captureMidi (other);
    EXPECT_EQ (learn.learningParamId(), "drive");
    EXPECT_TRUE (learn.mappings().empty());

    const auto before = normalised ("drive");
    learn.captureMidi (controller (7, 64, 11)); // the channel plays no part
    EXPECT_EQ (learn.learningParamId(), "");
    EXPECT_EQ (learn.ccFor ("drive"), 7);
    EXPECT_EQ (normalised ("drive"), before) << "values reach parameters on the message thread only";

    // applyPending returns how many parameters it changed. Here 64/127 is about 0.504.
    EXPECT_EQ (learn.applyPending(), 1);
    EXPECT_FLOAT_EQ (normalised ("drive"), 64.0f / 127.0f);
}

// Learning controller 7 for drive takes it from mix, and relearning drive on 9 releases 7, so a
// single pair remains.
TEST_F (MidiLearnTest, BindingsAreOneToOne)
{
    learnOn ("mix", 7);
    learnOn ("drive", 7);
    EXPECT_EQ (learn.ccFor ("mix"), -1);
    EXPECT_EQ (learn.ccFor ("drive"), 7);

    learnOn ("drive", 9);
    EXPECT_EQ (learn.ccFor ("drive"), 9);
    ASSERT_EQ (learn.mappings().size(), 1u);
    EXPECT_EQ (learn.mappings()[0], std::make_pair (9, juce::String ("drive")));
}

// Values 30 to 34 and then 100 arrive on controller 20, but the parameter moves once, to 100/127.
TEST_F (MidiLearnTest, OnlyTheLastValuePerTickIsApplied)
{
    learnOn ("gain", 20, 10);
    const auto index = learn.indexOf ("gain");
    NotificationCounter notifications (index);
    processor.addListener (&notifications);

    juce::MidiBuffer block;
    for (int i = 0; i < 5; ++i)
        block.addEvent (juce::MidiMessage::controllerEvent (1, 20, 30 + i), i);
    learn.captureMidi (block);
    learn.captureMidi (controller (20, 100));

    EXPECT_EQ (learn.applyPending(), 1);
    EXPECT_EQ (notifications.count, 1);
    EXPECT_FLOAT_EQ (normalised ("gain"), 100.0f / 127.0f);

    // The same value again changes nothing and tells the host nothing.
    learn.captureMidi (controller (20, 100));
    // The second call shows nothing stays queued after a no-op apply.
    EXPECT_EQ (learn.applyPending(), 0);
    EXPECT_EQ (learn.applyPending(), 0);
    EXPECT_EQ (notifications.count, 1);
    processor.removeListener (&notifications);
}

// cc increases per case so each learn uses a controller unused by earlier cases. Whole steps give
// exact floats, hence EXPECT_EQ rather than a float tolerance.
TEST_F (MidiLearnTest, ChoicesAndSwitchesMoveInWholeSteps)
{
    struct Case
    {
        const char* id;
        int value;
        float expected; // normalised
    };
    const Case cases[] = {
        {"cell", 40, 0.5f},       // three choices: 40/127 snaps to the middle one
        {"cell", 20, 0.0f},       //
        {"cell", 127, 1.0f},      //
        {"stereoMode", 90, 0.5f}, // 90/127 of two steps rounds to one
        {"autoGain", 70, 1.0f},   // a switch
        {"autoGain", 60, 0.0f},   {"mode", 64, 1.0f},
    };
    int cc = 0;
    for (const auto& c : cases)
    {
        learnOn (c.id, cc, c.value);
        learn.applyPending();
        EXPECT_EQ (normalised (c.id), c.expected) << c.id << " at " << c.value;
        ++cc;
    }
}

// A value queued before forget must not reach the parameter once its binding is gone.
TEST_F (MidiLearnTest, AValueWhoseBindingWentIsDropped)
{
    learnOn ("drive", 7, 0);
    learn.applyPending();
    learn.captureMidi (controller (7, 127));
    learn.forget ("drive");
    const auto before = normalised ("drive");
    EXPECT_EQ (learn.applyPending(), 0);
    EXPECT_EQ (normalised ("drive"), before);
}

TEST_F (MidiLearnTest, EditingTheMapAnnouncesOnlyRealChanges)
{
    ChangeCounter counter;
    learn.addChangeListener (&counter);
    // Flushing before resetting the count keeps messages from earlier steps out of this action's
    // total.
    const auto messagesAfter = [&] (auto&& action)
    {
        learn.dispatchPendingMessages();
        counter.count = 0;
        action();
        learn.dispatchPendingMessages();
        return counter.count;
    };

    // An unknown identifier neither arms learning nor announces anything, and cancelling or
    // forgetting with nothing to undo is silent too.
    EXPECT_EQ (messagesAfter ([&] { learn.startLearn ("noSuchParameter"); }), 0);
    EXPECT_EQ (learn.learningParamId(), "");
    EXPECT_EQ (messagesAfter ([&] { learn.cancelLearn(); }), 0);
    EXPECT_EQ (messagesAfter ([&] { learn.startLearn ("drive"); }), 1);
    EXPECT_EQ (messagesAfter ([&] { learn.cancelLearn(); }), 1);
    EXPECT_EQ (messagesAfter ([&] { learn.forget ("drive"); }), 0);
    EXPECT_EQ (messagesAfter ([&] { learnOn ("drive", 3); }), 1);
    // The binding made inside captureMidi is announced only when applyPending runs on the message
    // side, and only once.
    EXPECT_EQ (messagesAfter ([&] { learn.applyPending(); }), 1) << "a learn completed on the audio thread";
    EXPECT_EQ (messagesAfter ([&] { learn.applyPending(); }), 0);
    EXPECT_EQ (messagesAfter ([&] { learn.forget ("drive"); }), 1);
    EXPECT_EQ (messagesAfter ([&] { learn.clearAll(); }), 1);
    learn.removeChangeListener (&counter);
}

// After clearAll a controller can no longer bind, because learning was stopped as well.
TEST_F (MidiLearnTest, ClearAllStopsLearningAndUnbindsEverything)
{
    learnOn ("drive", 1);
    learnOn ("mix", 2);
    learn.startLearn ("gain");
    learn.clearAll();
    EXPECT_TRUE (learn.mappings().empty());
    EXPECT_EQ (learn.learningParamId(), "");
    learn.captureMidi (controller (5, 5));
    EXPECT_TRUE (learn.mappings().empty());
}

// Out-of-range indices give an empty identifier, and lookup is case-sensitive.
TEST_F (MidiLearnTest, IdentifiersAndIndices)
{
    const auto count = processor.getParameters().size();
    EXPECT_EQ (learn.paramIdAt (-1), "");
    EXPECT_EQ (learn.paramIdAt (count), "");
    EXPECT_EQ (learn.paramIdAt (0), "gain");
    EXPECT_EQ (learn.indexOf ("gain"), 0);
    EXPECT_EQ (learn.indexOf ("Gain"), -1);
    EXPECT_EQ (learn.indexOf (""), -1);
    EXPECT_EQ (learn.ccFor ("noSuchParameter"), -1);
    EXPECT_EQ (learn.learningParamId(), "");
}

//==============================================================================
TEST_F (MidiLearnTest, StateRoundTripsInControllerOrder)
{
    // An empty map still writes the MIDI element with no children.
    EXPECT_EQ (learn.writeState().createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MIDI/>");

    learnOn ("mix", 64);
    learnOn ("drive", 7);
    const auto xml =
        learn.writeState().createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // Pairs come out sorted by controller number (7 before 64), not in the order they were
    // learned.
    EXPECT_EQ (xml, "<MIDI><CC cc=\"7\" param=\"drive\"/><CC cc=\"64\" param=\"mix\"/></MIDI>");

    // A second MidiLearn on a second processor shows that readState alone reproduces the map.
    LayoutProcessor otherProcessor;
    keldor::MidiLearn other (otherProcessor);
    other.startLearn ("gain");
    other.readState (juce::ValueTree::fromXml (xml));
    EXPECT_EQ (other.mappings(), learn.mappings());
    EXPECT_EQ (other.learningParamId(), "") << "a restore stops learning";
}

// Rejected: 120 (a mode controller), -1, 1e30, a missing cc, an unknown identifier and the
// case-mismatched "Mix". The element name is not checked, so Anything with cc 8 binds mix. For hf,
// 10 replaces 9 because bindings are one-to-one. "11.0" reads as 11.
TEST_F (MidiLearnTest, ReadingAStateSkipsWhatCannotBeBound)
{
    learnOn ("gain", 1);
    const auto state = juce::ValueTree::fromXml (R"(<MIDI>
        <CC cc="120" param="drive"/>
        <CC cc="-1" param="drive"/>
        <CC cc="1e30" param="drive"/>
        <CC param="drive"/>
        <CC cc="5" param="noSuchParameter"/>
        <CC cc="6" param="Mix"/>
        <Anything cc="8" param="mix"/>
        <CC cc="9" param="hf"/>
        <CC cc="10" param="hf"/>
        <CC cc="11.0" param="catch"/>
    </MIDI>)");
    learn.readState (state);

    const std::vector<std::pair<int, juce::String>> expected{{8, "mix"}, {10, "hf"}, {11, "catch"}};
    // The earlier gain binding on controller 1 is absent, so readState replaces the map rather
    // than merging into it.
    EXPECT_EQ (learn.mappings(), expected);
}

TEST_F (MidiLearnTest, AStateWithoutTheChildClearsTheMap)
{
    learnOn ("gain", 1);
    learn.startLearn ("drive");
    // An invalid ValueTree clears every binding and stops learning.
    learn.readState (juce::ValueTree());
    EXPECT_TRUE (learn.mappings().empty());
    EXPECT_EQ (learn.learningParamId(), "");
}

} // namespace
