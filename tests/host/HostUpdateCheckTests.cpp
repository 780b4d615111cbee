// Hostile update notices meet the daily check that an opening editor starts, in the modules as a
// host loads them: the host lives on, and closing the last instance while the check is busy returns
// without the module's thread being killed (which would end the host).
#include "ClapHost.h"
#include "LoopbackServer.h"
#include "helpers/HostedPlugin.h"
#include "helpers/ThreadNames.h"
#include "helpers/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
namespace clap = brimel::test::clap;

/** A settings folder of this test's own whose settings file sends the daily check, due at once, to
    the given address; the modules find it through $XDG_CONFIG_HOME. */
struct DueCheckHome
{
    explicit DueCheckHome (const juce::URL& noticeAddress)
        : address (noticeAddress.toString (true))
    {
        const auto settings = folder.getChildFile ("Halvik DSP/BRIMEL/settings.xml");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"updateUrl\" val=\"" +
                                  address +
                                  "\"/>\n"
                                  "  <VALUE name=\"lastUpdateCheck\" val=\"0\"/>\n</PROPERTIES>\n");
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~DueCheckHome()
    {
        unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    /** The plug-in has logged that the notice it was given is not a signed one. */
    bool refusalLogged() const
    {
        return folder.getChildFile ("Halvik DSP/BRIMEL/logs/brimel.log")
            .loadFileAsString()
            .contains ("Update check failed: no signed notice for this product at " + address);
    }

    const juce::File folder = testing_helpers::uniqueTempFolder ("brimel-update-");
    const juce::String address;
};

TEST (HostUpdateCheck, ANoticeNestedBeyondReasonIsRefusedAndTheHostLivesOn)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    server.putFile ("brimel.json", juce::String::repeatedString ("[", 65536));
    DueCheckHome home (server.url ("/files/brimel.json"));

    auto plugin = brimel::test::loadBrimel();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    EXPECT_TRUE (brimel::test::pumpUntil ([&] { return home.refusalLogged(); }, 120000));
    // The server notes the notice as served once it has sent it all, which can be after the
    // plug-in has read and refused it.
    EXPECT_TRUE (brimel::test::pumpUntil ([&] { return server.timesServed ("brimel.json") >= 1; }, 120000));
    EXPECT_EQ (server.timesServed ("brimel.json"), 1);

    editor.reset();
    plugin.reset();
}

TEST (HostUpdateCheck, ClosingTheLastInstanceWhileAHugeSignatureIsCheckedReturns)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    server.putFile ("brimel.json", R"({"product": "BRIMEL", "latest": "9.0.0", "sig": ")" +
                                       juce::String::repeatedString ("f", 65000) + "\"}");
    DueCheckHome home (server.url ("/files/brimel.json"));

    clap::ClapModule module (BRIMEL_CLAP_PATH);
    ASSERT_TRUE (module.isLoaded()) << module.error();

    auto hosted = std::make_unique<clap::HostedClap> (module, clap::brimelPluginId);
    ASSERT_TRUE (hosted->init());
    ASSERT_NE (hosted->gui, nullptr);
    ASSERT_TRUE (hosted->gui->create (hosted->plugin, CLAP_WINDOW_API_X11, false));

    // Once the notice has been sent, the check goes on to its signature (the host's loop runs on
    // for a moment meanwhile, as it would).
    ASSERT_TRUE (brimel::test::pumpUntil ([&] { return server.timesServed ("brimel.json") == 1; }, 120000));
    hosted->pumpMainThread (200);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    hosted->gui->destroy (hosted->plugin);
    hosted.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // A ceiling only to tell a hang. No thread of the module outlives its last instance: a killed
    // one would go on computing, and end the host where it finally stopped.
    EXPECT_LT (elapsed, 300000.0);
    EXPECT_TRUE (brimel::test::pumpUntil ([] { return testing_helpers::threadsNamed ("BRIMEL online") == 0; }, 300000));
    std::cout << "closing the last instance during the update check: " << juce::roundToInt (elapsed) << " ms\n";
}
} // namespace
