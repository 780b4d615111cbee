// A second process sharing the settings file with a browser test: prints the favourite and the
// recent keys it reads, one per line, as "favourite <key>" and "recent <key>".
#include "platform/PresetLists.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& key : keldor::presets::favourites())
        std::cout << "favourite " << key << "\n";
    for (const auto& key : keldor::presets::recent())
        std::cout << "recent " << key << "\n";

    return 0;
}
