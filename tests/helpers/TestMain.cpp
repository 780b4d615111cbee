#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{
/** ctest hands every test a temporary HOME; the XDG folders follow it, so nothing a test
    writes can reach the real configuration, documents or trash. */
void keepXdgFoldersInsideHome()
{
    const char* home = std::getenv ("HOME");
    if (home == nullptr)
        return;

    const std::string base (home);
    setenv ("XDG_CONFIG_HOME", (base + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (base + "/.local/share").c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    keepXdgFoldersInsideHome();
    ::testing::InitGoogleTest (&argc, argv);
    brimel::test::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
