// A second process sharing the settings file with a test: it appends "<prefix><i>" to the
// favourites and sets "<prefix>count" to i for i = 1..n, each as its own change.
#include "platform/Settings.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String prefix (argv[1]);
    const int count = juce::String (argv[2]).getIntValue();

    for (int i = 1; i <= count; ++i)
    {
        halvik::settings::editList (halvik::settings::keys::favourites,
                                    [&] (juce::StringArray& list) { list.add (prefix + juce::String (i)); });
        halvik::settings::setValue (prefix + "count", i);
    }

    return 0;
}
