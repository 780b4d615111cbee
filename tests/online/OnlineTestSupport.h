#pragma once

#include "online/BackgroundJobs.h"
#include "online/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

/** An in-memory settings store for driving the update checker without the shared file. */
class MemorySettings : public halvik::online::UpdateSettings
{
public:
    bool getBool (const juce::String& key, bool fallback) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return values.getWithDefault (key, fallback);
    }

    juce::String getText (const juce::String& key, const juce::String& fallback) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return values.getWithDefault (key, fallback).toString();
    }

    void setValue (const juce::String& key, const juce::var& value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        values.set (key, value);
        ++writes;
    }

    bool contains (const juce::String& key)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return values.contains (key);
    }

    int writes = 0;

private:
    std::mutex mutex;
    juce::NamedValueSet values;
};

/** Pumps the message loop until done() or the time is up; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

/** Waits (pumping messages) until the update slot's job has ended. */
inline bool waitForUpdateJob (int timeoutMs = 10000)
{
    return pumpUntil (
        []
        {
            auto& slot = halvik::online::updateSlot();
            return slot == nullptr || !slot->isThreadRunning();
        },
        timeoutMs);
}
