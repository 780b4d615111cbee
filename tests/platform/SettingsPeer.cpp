// A second process sharing the settings file with a test.
//   PREFIX N                     appends "<prefix><i>" to the favourites and sets "<prefix>count"
//                                to i for i = 1..N, each as its own change.
//   hold READY GO                holds the settings file's cross-process lock from creating the
//                                file READY until the file GO exists.
//   unload KEY VALUE READY GO    sets KEY to VALUE, creates READY, and ends (without the GUI
//                                support, so the settings object lives until the module's statics
//                                are destroyed) once GO exists.
//   log PREFIX N [GO]            writes the log lines "<prefix><i>" for i = 1..N (once the file
//                                GO exists, when it is given; while it waits for it, the file
//                                "GO.waiting-<process id>" beside it exists).
//   holdlog READY STOP           holds the log's rotation lock for 100 ms at a time, again and
//                                again, creating READY once it first holds it, until STOP exists.
#include "platform/CrossProcessLock.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
/** Waits for the test's signal; gives up after a generous time so a failed test never leaves
    this process behind. */
bool waitForFile (const juce::File& file)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;

    while (! file.exists())
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;
        juce::Thread::sleep (5);
    }

    return true;
}

int holdLock (const juce::File& ready, const juce::File& go)
{
    halvik::settings::folder().createDirectory();
    const halvik::CrossProcessLock lock (halvik::settings::lockFile(), 60000);

    if (! lock.isHeld() || ! ready.create())
        return 3;

    return waitForFile (go) ? 0 : 4;
}

int holdLogLockRepeatedly (const juce::File& ready, const juce::File& stop)
{
    const auto lockFile = halvik::log::logsFolder().getChildFile ("brimel.log.lock");
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const auto giveUp = juce::Time::getMillisecondCounter() + 600000;

    if (fd < 0)
        return 3;

    // Waits blocked rather than by polling, as the writers do, so that it gets the lock back as
    // soon as a writer leaves it: the writers meet it held nearly all the time.
    for (bool first = true; ! stop.exists(); first = false)
    {
        if (juce::Time::getMillisecondCounter() > giveUp || ::flock (fd, LOCK_EX) != 0 || (first && ! ready.create()))
            return 4;

        juce::Thread::sleep (100);
        ::flock (fd, LOCK_UN);
        juce::Thread::sleep (2);
    }

    ::close (fd);
    return 0;
}

int setAndUnload (const juce::String& key, const juce::String& value, const juce::File& ready, const juce::File& go)
{
    halvik::settings::setValue (key, value);

    if (halvik::settings::getText (key) != value || ! ready.create())
        return 3;

    return waitForFile (go) ? 0 : 4;
}

int changeRepeatedly (const juce::String& prefix, int count)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (int i = 1; i <= count; ++i)
    {
        halvik::settings::editList (halvik::settings::keys::favourites,
                                    [prefix, i] (juce::StringArray& list) { list.add (prefix + juce::String (i)); });
        halvik::settings::setValue (prefix + "count", i);
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 3 && args[0] == "hold")
        return holdLock (juce::File (args[1]), juce::File (args[2]));

    if (args.size() == 5 && args[0] == "unload")
        return setAndUnload (args[1], args[2], juce::File (args[3]), juce::File (args[4]));

    if (args.size() == 3 && args[0] == "holdlog")
        return holdLogLockRepeatedly (juce::File (args[1]), juce::File (args[2]));

    if ((args.size() == 3 || args.size() == 4) && args[0] == "log")
    {
        if (args.size() == 4)
        {
            const juce::File go (args[3]);
            go.getSiblingFile (go.getFileName() + ".waiting-" + juce::String ((int) ::getpid())).create();
            if (! waitForFile (go))
                return 4;
        }

        for (int i = 1; i <= args[2].getIntValue(); ++i)
            halvik::log::write (args[1] + juce::String (i));
        return 0;
    }

    if (args.size() == 2)
        return changeRepeatedly (args[0], args[1].getIntValue());

    return 2;
}
