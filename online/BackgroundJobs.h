#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace halvik::online
{

/** Network work runs off the message and audio threads, one job at a time per slot; the live
    plug-in instances are counted so the last one to go stops the job thread before the module can unload. */

/** One background run of one function: a thread that calls it once and ends. */
class Job : public juce::Thread
{
public:
    explicit Job (std::function<void()> function);
    ~Job() override;

    void run() override;

private:
    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE (Job)
};

/** The update checker's slot: empty, or the last job started (running or finished). */
std::unique_ptr<Job>& updateSlot();

/** Starts fn on a new job in slot unless the slot's job still runs; false (fn dropped) if it does. */
bool runJob (std::unique_ptr<Job>& slot, std::function<void()> fn);

/** The number of live plug-in processors in this module. */
extern std::atomic<int> instanceCount;

/** Lowers instanceCount; the last instance asks the update job to stop, waits until its thread has
    ended (a request in flight is cancelled, other steps are short) and deletes it, so no thread of
    the module outlives the plug-ins. A job's thread is never killed. */
void shutdownIfLastInstance() noexcept;

/** Holds one place in instanceCount for as long as it lives: a member of each processor. */
class InstanceRegistration
{
public:
    InstanceRegistration() noexcept;
    ~InstanceRegistration();

    JUCE_DECLARE_NON_COPYABLE (InstanceRegistration)
};

} // namespace halvik::online
