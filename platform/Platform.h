#pragma once

#include "platform/MidiLearn.h"
#include "platform/PresetBank.h"
#include "platform/PresetFile.h"
#include "platform/TransitionFader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace keldor
{

/** The per-instance state core beside the DSP: the current preset's identity, preset values
    installed with named undo steps, undo cuts at gestures, and click-free deferred changes. */
class Platform : public juce::AudioProcessorListener, private juce::Timer, private juce::AsyncUpdater
{
public:
    /** The current preset: its name as shown, its bank and the A/B slot (0 = A, 1 = B). */
    struct Identity
    {
        juce::String name;
        int bank = PresetBank::factory;
        int slot = 0;

        bool operator== (const Identity& other) const
        {
            return name == other.name && bank == other.bank && slot == other.slot;
        }
        bool operator!= (const Identity& other) const { return !operator== (other); }
    };

    /** What a preset load installs: values in parameter units by identifier (missing ones
        return to their defaults), and the preset's name and bank. */
    struct Target
    {
        juce::NamedValueSet values;
        juce::String name;
        int bank = PresetBank::factory;

        /** When set, the change counts of every parameter at the time the load was asked for: a
            parameter changed since then keeps its later value (a host program change followed by
            automation). */
        std::shared_ptr<const std::vector<std::uint32_t>> changesAtRequest;
    };

    /** One A/B slot: values without the session settings, and the preset it was captured under.
        Never part of the host state. */
    struct Slot
    {
        bool valid = false;
        juce::NamedValueSet values;
        juce::String name;
        int bank = PresetBank::factory;
    };

    Platform (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
              juce::UndoManager& undoManager);
    ~Platform() override;

    //==============================================================================
    // Identity (any thread)
    Identity currentIdentity() const;
    juce::String currentPresetName() const;
    int currentBank() const;
    int currentSlot() const;

    /** Installs an identity, sets the program index it stands for and broadcasts the change;
        tells the host when the program index changed and notifyHost is set. */
    void setIdentity (const Identity& id, bool notifyHost);

    //==============================================================================
    // Installing values (message thread)
    void apply (const Target& target);
    void applyValues (const juce::NamedValueSet& values, const Identity& newIdentity, const juce::String& undoName,
                      const std::vector<std::uint32_t>* keepChangedSince = nullptr,
                      std::optional<std::uint32_t> sessionGeneration = std::nullopt);

    /** Flushes pending parameter values into the undo history and starts a new transaction.
        Does nothing off the message thread. */
    void commitUndoPoint();

    //==============================================================================
    // Window scale: 0 = unset, else 0.75 to 2 (any thread)
    void setUiScale (float scale);
    float getUiScale() const;

    //==============================================================================
    // Deferred changes (message thread)

    /** Runs a change now, or queues it behind the changes already waiting and, when a fade is
        wanted while audio runs, asks the audio thread to fade out first. Changes always run in
        submission order. */
    void runOrDefer (std::function<void()> change, bool withFade);

    /** Runs every queued change, then releases a pending fade. */
    void drainQueue();

    /** Lands a host program change that waits for its turn, then every queued change: what a
        save made now must describe. */
    void settleWaitingChanges();

    /** Whether the audio thread is being called and could acknowledge a fade. */
    bool audioRunning() const;

    //==============================================================================
    // Audio thread: no locks, no allocation

    /** The top of every block: block timing and the fade handshake's snapshot. */
    void onAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept;

    /** The transition fader over the main output channels, at the end of a block. */
    void processFade (juce::AudioBuffer<float>& buffer, int latencySamples, double holdMs) noexcept;

    //==============================================================================
    // Host programs: the factory bank (any thread)
    int numPrograms() const;
    /** "Default" for 0, category + " - " + name for the others, "" outside the bank. */
    juce::String programName (int index) const;
    int currentProgram() const;
    /** A host program change; changes arriving before the message thread runs collapse to the last. */
    void setCurrentProgram (int index);
    /** Drops a host program change that has not been applied yet (a host-state restore wins). */
    void discardPendingProgram();
    /** The host prepared the processor: a host program change waiting for the message thread then
        lands after the host's next audio block, in the host's order. */
    void hostPrepared() noexcept;

    //==============================================================================
    // Loading presets (message thread); false when nothing could be loaded
    bool loadFactory (int index, bool addToRecent);
    bool loadFactoryByName (const juce::String& name);
    bool loadUserPreset (const juce::String& name);
    bool loadFile (const juce::File& file);
    bool loadInit();

    /** Previous (-1) or next (+1) visible preset, decided when the change runs. */
    void step (int delta);
    /** The neighbour in the visible list, skipping user files that cannot be read. */
    std::optional<Target> stepTarget (int delta) const;

    //==============================================================================
    // Saving, renaming and deleting presets (message thread)
    /** The current state as a preset record; a change still waiting behind a fade lands first,
        so name and values are what the user chose last. */
    presets::PresetRecord presetForSave();
    bool writePresetFile (const juce::File& file);
    int saveUserPreset (const juce::String& name, const presets::PresetMeta& meta, bool overwrite);
    int saveOverUserPreset();
    bool updateUserPresetMeta (const juce::String& name, const presets::PresetMeta& meta);
    bool deleteUserPreset (const juce::String& name);
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName);

    //==============================================================================
    // A/B slots, undo and redo (message thread)

    /** Switches to slot A (0) or B (1): the slot being left is captured, an empty target is
        filled with the current state, a filled one is installed with a fade. */
    void selectSlot (int slot);
    /** Stores the current state in the current slot and copies it over the other one. */
    void copySlotToOther();
    /** "A → B" in slot A, "B → A" in slot B. */
    juce::String copyLabel() const;

    /** Undo and redo one transaction; preset loads and A/B switches fade. */
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    /** Writes the parameters' own (snapped) values over the tree values an undo restored, so the
        next flush records nothing and the redo list survives. */
    void syncTreeFromParameters();

    //==============================================================================
    // Host state

    /** Replaces destData with the encoded state (any thread). A change still waiting (a host
        program change, a load behind its fade) lands first, its fade cut short; from another
        thread it lands on the message thread, which the save waits for. */
    void saveState (juce::MemoryBlock& destData);
    /** Restores a valid state and returns true; invalid data changes nothing but a pending
        program change and returns false. On any thread, every parameter, the identity, the slots
        and the MIDI map are final when it returns; the parameter tree, the undo history and the
        fade follow on the message thread without moving any value. */
    bool restoreState (const void* data, int sizeInBytes);

    //==============================================================================
    /** Change messages for the editor: identity changes and preset files rewritten. */
    juce::ChangeBroadcaster changes;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

private:
    /** Records the parameters' pending values into the current undo transaction, which stays open. */
    void recordPendingValues();
    friend struct PlatformProbe; // tests drive the timer and private loads directly

    class IdentityAction;

    void timerCallback() override;
    void doIdleWork();
    void followActivity();
    void handleAsyncUpdate() override;
    void applyPendingProgram();
    bool pendingProgramIsDue() const;

    /** Marks the parameter writes of the platform's own installs (loads, restores, undo) on the
        calling thread, so they do not count as changes made by someone else. */
    struct ScopedOwnWrites
    {
        ScopedOwnWrites();
        ~ScopedOwnWrites();
        static bool active();
    };

    /** How often each parameter was changed by anyone but the platform's own installs. */
    std::shared_ptr<const std::vector<std::uint32_t>> changeCounts() const;
    bool changedSince (const juce::AudioProcessorParameter& parameter, const std::vector<std::uint32_t>& counts) const;

    /** Every preset load goes through here: applies the target, faded when anything audible
        changes. */
    void load (const Target& target);
    /** The same, for a change asked for in the session of the given restore generation: it does
        nothing once a later restore has replaced that session. */
    void load (const Target& target, std::uint32_t sessionGeneration);

    /** A preset load asked for that has not landed yet (queued behind a fade, or a host program
        change waiting for its turn). A save describes it as landed, so that a session saved or
        rendered at once holds what was asked for. */
    struct WaitingLoad
    {
        Target target;
        std::uint32_t generation = 0;
        std::uint64_t ticket = 0;
    };

    /** Records a load before it is queued; the load removes it once its values are set. */
    std::uint64_t announceLoad (const Target& target, std::uint32_t generation); // under lock
    void queueLoad (const Target& target, std::uint32_t generation, std::uint64_t ticket);
    void loadLanded (std::uint64_t ticket);

    /** The program the platform is heading for: that of the last waiting load, else the current one. */
    int headingProgram() const;
    static int programOf (const Target& target);

    /** Every waiting load of the current session in the order they land, a host program change
        not yet taken last. */
    std::vector<WaitingLoad> waitingLoads() const; // under lock

    /** The normalised parameter values (by processor index) and the identity that the loads leave
        once they have landed, a change made after a load was asked for standing. */
    void foldIn (const std::vector<WaitingLoad>& loads, std::vector<float>& normalised, Identity& id) const;

    static constexpr int idleTimerMs = 33;
    static constexpr int restingTimerMs = 200; // no blocks and no program change waiting
    static constexpr int waitingTimerMs = 2;
    static constexpr double stalledHostMs = 1000.0;
    static constexpr double quietHostMs = 100.0;
    static constexpr int handOverLimitMs = 2000; // a save's wait for the message thread

    //==============================================================================
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
    std::atomic<float>* bypassValue = nullptr;

    TransitionFader fader;

    // Guards identity and deferred; never held while parameters are set, undo actions
    // performed or messages sent.
    juce::CriticalSection lock;
    Identity identity{"Default", PresetBank::factory, 0};
    std::deque<std::function<void()>> deferred;

    std::atomic<int> currentProgramIndex{0};
    std::atomic<int> pendingProgramIndex{-1}; // a host program change not applied yet; set under lock
    // When and in which state of the host the pending program change was asked for.
    std::shared_ptr<const std::vector<std::uint32_t>> pendingProgramChanges; // under lock
    std::vector<WaitingLoad> waiting;                                        // under lock, in the order they land
    std::atomic<int> waitingProgramIndex{-1}; // program of the last waiting load, -1 = none; set under lock
    std::uint64_t lastLoadTicket = 0;         // under lock
    std::atomic<double> programRequestMs{0.0};
    std::atomic<std::uint32_t> programRequestBlock{0}, programRequestPrepare{0};
    std::atomic<std::uint32_t> blockCount{0}, prepareCount{0};
    std::atomic<float> uiScale{0.0f};
    std::atomic<bool> applying{false}; // the platform itself is setting parameters
    std::atomic<int> gestureDepth{0};

    // Fade handshake, message side.
    bool fadePending = false;
    std::uint32_t fadeWaitId = 0;
    double fadeStartMs = 0.0;
    std::uint32_t blocksAtLastBeat = 0;

    // Written by the audio thread every block, read by the message thread.
    std::atomic<double> lastBlockMs{-1.0e12}; // audio counts as stopped until the first block
    std::atomic<double> blockMs{0.0};
    std::atomic<bool> hostBypassed{false};
    std::atomic<bool> blockBypassed{false};

    //==============================================================================
    // A/B slots and the host state

    Slot captureSlot() const;
    void switchToSlot (int slot);
    void runUndoStep (bool redoing);
    void installRestoredTree (juce::ValueTree tree);
    bool hasWaitingChanges() const; // any thread
    void landWaitingChanges();      // any thread but the audio thread
    void releasePendingFade();

    const juce::Identifier stateType { parameters.state.getType() };
    Slot slots[2];                               // under lock
    juce::ValueTree lastRestoredState;           // under lock

    // Lets work posted to the message thread find out whether the platform still exists.
    std::shared_ptr<Platform*> self { std::make_shared<Platform*> (this) };
    std::atomic<std::uint32_t> restoreGeneration { 0 };
    // Held by a restore while it replaces the session, and by an install around each parameter it
    // sets: a restore from a host thread and an older change on the message thread never interleave.
    juce::CriticalSection sessionLock;

    // One counter per processor parameter (by index), raised on every change not made by the
    // platform's own installs; read to let later changes stand over a late preset load.
    std::unique_ptr<std::atomic<std::uint32_t>[]> changeCounters;
    int numCounters = 0;

public:
    /** The MIDI controller map (any thread; see MidiLearn for which calls suit which thread). */
    MidiLearn midiLearn { processor };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Platform)
};

/** True for the undo names of preset loads and steps ("Preset: ...") and A/B switches ("A/B: ..."). */
bool isPresetTransaction (const juce::String& undoName);

} // namespace keldor
