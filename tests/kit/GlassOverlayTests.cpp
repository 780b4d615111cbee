/*
 * Tests GlassOverlay, which covers its host, centres a card of a given size holding the content,
 * places a close button on the card, and reports close requests through a callback. The fixture
 * sizes a host and lays an overlay over all of it. It then shows the host in a desktop window and
 * waits for keyboard focus, counting every close request. Key and click tests read that count
 * before and after each case. Stand-alone tests cover an empty callback, an unsized host and
 * ownership of the content.
 */
#include "helpers/GuiHarness.h"
#include "kit/GlassOverlay.h"

#include <gtest/gtest.h>

using brimel::test::DesktopWindow;

namespace
{
struct Host : juce::Component
{
    // An opaque host fill gives the overlay a picture to lie over.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff506070)); }
};

/** A host window with an overlay over all of it, counting the overlay's close requests. */
struct OverlayFixture : ::testing::Test
{
    void SetUp() override
    {
        // Without a display no window can be shown, so the whole fixture is skipped.
        if (!brimel::test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        host.setSize (1000, 346);
        // The odd card size, 401 x 201, checks that centring halves with integer division.
        overlay = std::make_unique<halvik::GlassOverlay> (host, std::make_unique<juce::Component>(),
                                                          juce::Point<int> (401, 201), [this] { ++closeRequests; });
        host.addAndMakeVisible (*overlay);
        overlay->setBounds (host.getLocalBounds());
        window = std::make_unique<DesktopWindow> (host);
        // Focus is grabbed only after the window exists and is waited for, since the key tests
        // below need the overlay to hold focus.
        overlay->grabKeyboardFocus();
        ASSERT_TRUE (brimel::test::pumpUntil ([this] { return overlay->hasKeyboardFocus (false); }));
    }

    Host host;
    std::unique_ptr<halvik::GlassOverlay> overlay;
    std::unique_ptr<DesktopWindow> window;
    int closeRequests = 0;
};
} // namespace

TEST_F (OverlayFixture, CardIsCentredWithIntegerHalvesAndCarriesTheCloseButton)
{
    // 1000 / 2 - 401 / 2 = 300, 346 / 2 - 201 / 2 = 73.
    EXPECT_EQ (overlay->getCardBounds(), juce::Rectangle<int> (300, 73, 401, 201));
    EXPECT_EQ (overlay->getContent()->getBounds(), overlay->getCardBounds());
    // The close button is 28 x 28, 42 from the card's right and 14 below its top: 300 + 401 - 42 =
    // 659 and 73 + 14 = 87.
    EXPECT_EQ (overlay->getCloseButton().getBounds(), juce::Rectangle<int> (300 + 401 - 42, 73 + 14, 28, 28));
    EXPECT_EQ (overlay->getCloseButton().getName(), "close");
    EXPECT_EQ (overlay->getCloseButton().getTooltip(), "Close");
    EXPECT_TRUE (overlay->getWantsKeyboardFocus());
    EXPECT_TRUE (overlay->getContent()->isVisible());
}

TEST_F (OverlayFixture, EscapeWithoutModifiersAsksToCloseAndOtherKeysPassOn)
{
    struct Case
    {
        juce::KeyPress key;
        bool closes;
    };
    const Case cases[] = {
        {juce::KeyPress (juce::KeyPress::escapeKey), true},
        {juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false},
        {juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false},
        {juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false},
        {juce::KeyPress (juce::KeyPress::returnKey), false},
        {juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'), false},
    };

    for (const auto& c : cases)
    {
        const int before = closeRequests;
        // pressKey reports whether the key was used. Only plain Escape is used, while modified
        // Escape and other keys return false so they reach other handlers.
        EXPECT_EQ (window->pressKey (c.key), c.closes) << c.key.getTextDescription();
        EXPECT_EQ (closeRequests - before, c.closes ? 1 : 0) << c.key.getTextDescription();
    }
}

TEST_F (OverlayFixture, ClicksOutsideTheCardAskToCloseAndTheCardsRightAndBottomEdgesAreOutside)
{
    const auto card = overlay->getCardBounds();
    struct Case
    {
        juce::Point<int> at;
        bool closes;
    };
    // The card is half-open, so its first column and row and its last ones (right - 1, bottom - 1)
    // are inside, while getRight and getBottom lie just outside.
    const Case cases[] = {
        {{card.getX(), card.getY()}, false},
        {{card.getRight() - 1, card.getBottom() - 1}, false},
        {{card.getX() - 1, card.getCentreY()}, true},
        {{card.getCentreX(), card.getY() - 1}, true},
        {{card.getRight(), card.getCentreY()}, true},
        {{card.getCentreX(), card.getBottom()}, true},
        {{5, 5}, true},
    };

    for (const auto& c : cases)
    {
        const int before = closeRequests;
        window->click (*overlay, c.at.toFloat());
        EXPECT_EQ (closeRequests - before, c.closes ? 1 : 0) << c.at.toString();
    }
}

TEST_F (OverlayFixture, TheCloseButtonAsksToClose)
{
    auto& close = overlay->getCloseButton();
    // (14, 14) is the centre of the 28 x 28 button.
    window->click (close, {14.0f, 14.0f});
    EXPECT_EQ (closeRequests, 1);
}

TEST (GlassOverlay, WithoutACloseRequestNothingClosesAndEscapePassesOn)
{
    Host host;
    host.setSize (300, 200);
    // Null content and an empty callback. Escape is then not used, and a click on the close button
    // has nothing to call.
    halvik::GlassOverlay overlay (host, nullptr, {100, 100}, {});
    overlay.setBounds (host.getLocalBounds());
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    overlay.getCloseButton().triggerClick(); // nothing to call, nothing to fail
    // Pumping lets any asynchronous part of the click run; the test passes if nothing fails along
    // the way.
    brimel::test::pumpMessages (20);
}

TEST (GlassOverlay, AHostOfZeroSizeLeavesTheCardPlainGlass)
{
    Host host;
    // The host is never sized, so the overlay has no valid snapshot to draw through the glass.
    halvik::GlassOverlay overlay (host, std::make_unique<juce::Component>(), {200, 100}, {});
    EXPECT_FALSE (overlay.getSnapshot().isValid());

    overlay.setBounds (0, 0, 400, 300);
    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds());
    // The tint over nothing: silver at 0xe6, then a little shade and top light, but no picture.
    const auto centre = image.getPixelAt (200, 150);
    // With no picture behind, the tint alone must be more opaque than 0xe6, with red within 14 of
    // 0xd9.
    EXPECT_GT (centre.getAlpha(), 0xe6);
    EXPECT_NEAR (centre.getRed(), 0xd9, 14);
}

TEST (GlassOverlay, DestroyingItDestroysTheContent)
{
    struct Watched : juce::Component
    {
        explicit Watched (bool& flag)
            : destroyed (flag)
        {
        }
        // The flag is set from the destructor, so it shows when the overlay deletes the content.
        ~Watched() override { destroyed = true; }
        bool& destroyed;
    };

    bool destroyed = false;
    Host host;
    host.setSize (100, 100);
    {
        halvik::GlassOverlay overlay (host, std::make_unique<Watched> (destroyed), {50, 50}, [] {});
        EXPECT_FALSE (destroyed);
    }
    // Leaving the inner scope destroys the overlay, and with it the content it took ownership of.
    EXPECT_TRUE (destroyed);
}
