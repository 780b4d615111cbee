// BRIMEL.clap's editor through the CLAP gui extension of our test host: embedded in a host window,
// at its design size, resizable with its aspect ratio, and a host resize kept in the state.

#include "ClapHost.h"
#include "helpers/ScreenGrab.h"
#include "host/HostedEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
namespace clap = brimel::test::clap;

double storedScale (clap::HostedClap& hosted)
{
    const auto bytes = hosted.saveState();
    const auto state = juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int) bytes.size());
    return state != nullptr ? state->getDoubleAttribute ("uiSize") : -1.0;
}

TEST (HostClapEditor, ShowsEmbeddedAtItsDesignSizeAndAHostResizeStoresTheScale)
{
    if (!brimel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    clap::ClapModule module (BRIMEL_CLAP_PATH);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    clap::HostedClap hosted (module, "com.halvikdsp.brimel");
    ASSERT_TRUE (hosted.init());
    ASSERT_NE (hosted.gui, nullptr);

    const brimel::test::NativeHostWindow parent ({30, 30, 1600, 800});
    ASSERT_NE (parent.id(), 0u);

    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (hosted.gui->set_scale (hosted.plugin, 1.0));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (hosted.gui->get_size (hosted.plugin, &width, &height));
    EXPECT_EQ (width, 1000u);
    EXPECT_EQ (height, 346u);

    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    ASSERT_TRUE (hosted.gui->set_parent (hosted.plugin, &window));
    EXPECT_TRUE (hosted.gui->show (hosted.plugin));
    hosted.pumpMainThread (300);

    EXPECT_TRUE (hosted.gui->can_resize (hosted.plugin));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE (hosted.gui->get_resize_hints (hosted.plugin, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_NEAR ((double) hints.aspect_ratio_width / hints.aspect_ratio_height, 1000.0 / 346.0, 1.0e-3);

    // A host proposing a size gets the nearest one the editor keeps.
    uint32_t proposedWidth = 1500, proposedHeight = 600;
    ASSERT_TRUE (hosted.gui->adjust_size (hosted.plugin, &proposedWidth, &proposedHeight));
    EXPECT_EQ (proposedWidth, 1500u);
    EXPECT_EQ (proposedHeight, 519u);

    ASSERT_TRUE (hosted.gui->set_size (hosted.plugin, 1500, 519));
    hosted.pumpMainThread (300);
    ASSERT_TRUE (hosted.gui->get_size (hosted.plugin, &width, &height));
    EXPECT_EQ (width, 1500u);
    EXPECT_EQ (height, 519u);
    EXPECT_DOUBLE_EQ (storedScale (hosted), 1.5);

    const auto picture = brimel::test::grabScreen ({30, 30, 1500, 519});
    ASSERT_TRUE (picture.isValid());
    brimel::test::savePng (picture, "editor-clap-scale1.5");
    // The panel's photograph, not the host window's black, fills the middle of the window.
    EXPECT_NE (picture.getPixelAt (750, 300).getARGB(), juce::Colours::black.getARGB());

    EXPECT_TRUE (hosted.gui->hide (hosted.plugin));
    hosted.gui->destroy (hosted.plugin);
    hosted.pumpMainThread (50);
}
} // namespace
