/*
 * A card shown over a host component. At construction it snapshots the host once, reduces the
 * picture to a quarter and blurs it three times. paint then fills a centred rounded card with that
 * picture under silver and white washes. resized centres the card at cardSize and places the
 * content and the close button inside it. Closing is only requested here: the close button, a
 * click outside the card and a plain Escape each call onClose, and the owner does the removal.
 */
#include "kit/GlassOverlay.h"

#include "kit/GlassBlur.h"
#include "kit/Palette.h"

namespace halvik
{
namespace
{
    constexpr float cardCorner = 16.0f;
    // The number of boxBlur calls on the reduced picture.
    constexpr int blurPasses = 3;
} // namespace

GlassOverlay::CloseButton::CloseButton()
    : juce::Button ("close")
{
    setTooltip ("Close");
}

void GlassOverlay::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // One pixel less than the size, from a half-pixel origin, so the 1-pixel ring lands on whole
    // pixels.
    const float w = juce::jmax (0.0f, (float) getWidth() - 1.0f);
    const float h = juce::jmax (0.0f, (float) getHeight() - 1.0f);
    const juce::Rectangle<float> disc (0.5f, 0.5f, w, h);

    g.setColour (palette::window.withAlpha ((std::uint8_t) (highlighted ? 0x29 : 0x14)));
    g.fillEllipse (disc);
    g.setColour (palette::window.withAlpha ((std::uint8_t) 0x3d));
    g.drawEllipse (disc, 1.0f);

    // The cross is 8 pixels wide on the 28-pixel button and sinks half a pixel while pressed.
    const float d = down ? 0.5f : 0.0f;
    // 10 + (w - 19) / 2 equals half the button width, so the cross stays centred at other button
    // sizes too.
    const float a = juce::jmax (0.0f, w - 19.0f);
    const float b = juce::jmax (0.0f, h - 19.0f);
    g.setColour (palette::window);
    g.drawLine (10.0f, 10.0f + d, 10.0f + a, 10.0f + d + b, 1.6f);
    g.drawLine (10.0f + a, 10.0f + d, 10.0f, 10.0f + d + b, 1.6f);
}

GlassOverlay::GlassOverlay (juce::Component& host, std::unique_ptr<juce::Component> contentToShow,
                            juce::Point<int> sizeOfCard, std::function<void()> closeRequest)
    : snapshot (blurredSnapshotOf (host))
    , content (std::move (contentToShow))
    , cardSize (sizeOfCard)
    , onClose (std::move (closeRequest))
{
    if (content != nullptr)
        addAndMakeVisible (*content);

    addAndMakeVisible (closeButton);
    // The button only requests closing; what closing does is left to onClose.
    closeButton.onClick = [this] { requestClose(); };

    // Needed for keyPressed to receive Escape.
    setWantsKeyboardFocus (true);
}

juce::Image GlassOverlay::blurredSnapshotOf (juce::Component& host)
{
    // Taken at scale 1 with the host's child components included.
    const auto picture = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);
    // An invalid picture leaves snapshot invalid, and paint then skips the blurred layer.
    if (!picture.isValid())
        return {};

    // Quarter size with a floor of 1 pixel: an 800 x 600 host becomes 200 x 150, halved twice with
    // no resample.
    auto reduced =
        downscaleImage (picture, juce::jmax (1, picture.getWidth() / 4), juce::jmax (1, picture.getHeight() / 4));
    for (int pass = 0; pass < blurPasses; ++pass)
        boxBlur (reduced);
    return reduced;
}

void GlassOverlay::requestClose()
{
    if (onClose)
        onClose();
}

void GlassOverlay::resized()
{
    // Centred with integer division; a card larger than the overlay gets a negative origin.
    card = {getWidth() / 2 - cardSize.x / 2, getHeight() / 2 - cardSize.y / 2, cardSize.x, cardSize.y};

    if (content != nullptr)
        content->setBounds (card);

    // A 28-pixel button set 14 pixels in from the card's top and right edges.
    closeButton.setBounds (card.getX() + cardSize.x - 42, card.getY() + 14, 28, 28);
}

void GlassOverlay::paint (juce::Graphics& g)
{
    const auto area = card.toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (area, cardCorner);

    // Dims the whole overlay before the card layers are drawn.
    g.fillAll (juce::Colours::black.withAlpha ((std::uint8_t) 0x59));

    // Drawn before the card, so the fills that follow cover the shadow's inner part.
    juce::DropShadow (juce::Colours::black.withAlpha ((std::uint8_t) 0x73), 30, {0, 8}).drawForPath (g, shape);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (snapshot.isValid())
    {
        // Stretched over the whole overlay, the blurred picture lines up with the editor behind it.
        const auto toOverlay = juce::AffineTransform::scale ((float) getWidth() / (float) snapshot.getWidth(),
                                                             (float) getHeight() / (float) snapshot.getHeight());
        // Filling only the card shape shows just the part of the picture that lies behind the
        // card.
        g.setFillType (juce::FillType (snapshot, toOverlay));
        g.fillPath (shape);
    }

    // Mostly opaque silver over the blur, so the picture only tints the card.
    g.setColour (palette::silver.withAlpha ((std::uint8_t) 0xe6));
    g.fillPath (shape);

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // A diagonal darkening towards the bottom-right, starting about a third of the way across.
    g.setGradientFill (juce::ColourGradient (palette::window.withAlpha ((std::uint8_t) 0x00), x + 0.35f * w, y,
                                             palette::window.withAlpha ((std::uint8_t) 0x14), x + w, y + h, false));
    g.fillPath (shape);

    // A white sheen that fades out over the card's top 90 pixels; x plays no part in this vertical
    // gradient.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((std::uint8_t) 0x38), 0.0f, y,
                                             juce::Colours::white.withAlpha ((std::uint8_t) 0x00), 0.0f, y + 90.0f,
                                             false));
    g.fillPath (shape);

    g.setColour (juce::Colours::white.withAlpha ((std::uint8_t) 0x8c));
    g.drawRoundedRectangle ({x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f)}, cardCorner,
                            1.0f);
}

bool GlassOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plainEscape =
        key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();
    // Without onClose the key returns false, so it passes on to other handlers.
    if (!plainEscape || !onClose)
        return false;

    onClose();
    return true;
}

void GlassOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Right and bottom edges are exclusive, so a click on card.getRight() counts as outside.
    const bool outsideCard =
        p.x < card.getX() || p.y < card.getY() || p.x >= card.getRight() || p.y >= card.getBottom();
    if (outsideCard)
        requestClose();
}
} // namespace halvik
