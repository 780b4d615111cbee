/*
 * Builds, lays out and draws the top bar. buildKeys makes one key per keySpecs row, in Key order,
 * and wires each click to a callback member that is read at click time. resized places the keys,
 * moving the right-hand group with the bar's width. paint draws a cached background image, then
 * the monogram, the product name and the name box with its bank label, preset name and badge. The
 * setters store state and repaint only the name box, and the mouse handlers track hover over the
 * name box and call onName or onBadge on release.
 */
#include "kit/TopBar.h"

#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"
#include "platform/ApproximatelyEqual.h"

#include <cmath>

namespace halvik
{
namespace
{
    // One row per key; rows must stay in Key order, because buildKeys, resized and getTooltip
    // index keySpecs by Key.
    struct KeySpec
    {
        const char* name;
        const char* glyph; // UTF-8, or null
        float glyphHeight;
        bool accentToggle;
        const char* tipTitle;
        const char* tipText;
        bool followsRightEdge;
        float x;
        int y, w, h;
    };

    // x of the right-hand group is measured from a bar 900 wide; it follows the right edge.
    const KeySpec keySpecs[TopBar::numKeys] = {
        {"prev", "\xe2\x80\xb9", 17.0f, false, "PRESETS", "Click the name for the list; the arrows step through.",
         false, 114.0f, 8, 22, 23},
        {"next", "\xe2\x80\xba", 17.0f, false, "PRESETS", "Click the name for the list; the arrows step through.",
         false, 424.0f, 8, 22, 23},
        {"default", "\xe2\x9f\xb2", 14.0f, false, "LOAD DEFAULT", "Back to the default preset.", false, 452.0f, 8, 24,
         23},
        {"SAVE", nullptr, 15.0f, false, "SAVE", "Save over your user preset, or as a new one.", false, 482.0f, 8, 40,
         23},
        {"SAVE AS", nullptr, 15.0f, false, "SAVE AS", "Save the current settings as a new user preset.", false, 528.0f,
         8, 54, 23},
        {"undo", "\xe2\x86\xb6", 15.0f, false, "UNDO", "Undo the last change (Ctrl/Cmd+Z).", false, 588.0f, 8, 28, 24},
        {"redo", "\xe2\x86\xb7", 15.0f, false, "REDO", "Redo the last undone change (Ctrl/Cmd+Y).", false, 622.0f, 8,
         28, 24},
        {"A", nullptr, 15.0f, true, "A", "Settings slot A. Click to switch.", true, 739.4f, 8, 24, 23},
        {"B", nullptr, 15.0f, true, "B", "Settings slot B. Click to switch.", true, 769.3f, 8, 24, 23},
        {"A > B", nullptr, 15.0f, false, "COPY", "Copy the current settings to the other slot.", true, 799.2f, 8, 52,
         23},
        {"menu", "\xe2\x98\xb0", 15.0f, false, "MENU", "Window size, presets, MIDI, tooltips and more.", true, 859.2f,
         7, 29, 25},
    };

    const juce::String separator = juce::CharPointer_UTF8 (" \xc2\xb7 "); // " · "
    // Also serves as a marker: setSlot compares the copy key's text with it to tell whether the
    // feedback is showing.
    const juce::String copiedText = "COPIED";
    // Whole pixels covering the name area: 141 to 418 by 6 to 33 contains 141.9 to 417.9 by 6.5 to
    // 32.5, and with it the badge.
    const juce::Rectangle<int> nameRepaintArea{141, 6, 277, 27};

    juce::String tip (const char* title, const char* text)
    {
        return juce::String (title) + separator + juce::String (juce::CharPointer_UTF8 (text));
    }

    /** `c` with red, green and blue scaled by `factor` and truncated, alpha kept. */
    juce::Colour scaledChannels (juce::Colour c, float factor)
    {
        // Example: red 201 at factor 0.625 gives 125.625, stored as 125.
        return juce::Colour::fromRGBA ((juce::uint8) ((float) c.getRed() * factor),
                                       (juce::uint8) ((float) c.getGreen() * factor),
                                       (juce::uint8) ((float) c.getBlue() * factor), c.getAlpha());
    }

    // Each call builds a new font; badgeBounds and paintNameBox both measure the badge with
    // badgeFont, so the box and its text stay the same width.
    juce::Font productFont()
    {
        return font (Face::condensedBold, 16.0f, 0.08f);
    }
    juce::Font bankFont()
    {
        return font (Face::condensedSemiBold, 10.0f, 0.12f);
    }
    juce::Font presetFont()
    {
        return font (Face::condensedSemiBold, 12.5f, 0.06f);
    }
    juce::Font badgeFont()
    {
        return font (Face::condensedBold, 10.0f, 0.12f);
    }

    // Logistic curve: 0.5 at 0 and close to 1 or 0 a few units away, so sig(d / 0.012) acts as a
    // soft step in shadeTopBar.
    double sig (double t)
    {
        return 1.0 / (1.0 + std::exp (-t));
    }
} // namespace

TopBar::TopBar (juce::String productName)
    : product (std::move (productName))
{
    // Keys come first, because setSlot and the resized call that setSize makes both reach them
    // through key().
    buildKeys();
    setSlot (0, juce::CharPointer_UTF8 ("A \xe2\x86\x92 B"));
    setSize (1000, 40);
}

TopBar::~TopBar() = default;

void TopBar::buildKeys()
{
    // keys.size() is numKeys, the length of keySpecs, so i always indexes a valid row.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const auto& spec = keySpecs[i];
        keys[i] = std::make_unique<parts::ToolKey> (spec.name, spec.accentToggle);
        if (spec.glyph != nullptr)
        {
            // Only glyph keys take the row's glyphHeight; text keys keep ToolKey's default.
            keys[i]->glyph = juce::CharPointer_UTF8 (spec.glyph);
            keys[i]->glyphHeight = spec.glyphHeight;
        }
    }

    for (size_t i = 0; i < keys.size(); ++i)
    {
        addAndMakeVisible (*keys[i]);
        keys[i]->setTooltip (tip (keySpecs[i].tipTitle, keySpecs[i].tipText));
    }

    // Each key hands its click to the owner's callback of the moment; an empty one does nothing.
    auto call = [this] (std::function<void()> TopBar::*callback)
    {
        return [this, callback]
        {
            if (auto& f = this->*callback)
                f();
        };
    };
    // onSlot is read on each click, so it may be set after construction.
    auto slotCall = [this] (int index)
    {
        return [this, index]
        {
            if (onSlot)
                onSlot (index);
        };
    };
    key (prevKey).onClick = call (&TopBar::onPrev);
    key (nextKey).onClick = call (&TopBar::onNext);
    key (defaultKey).onClick = call (&TopBar::onDefault);
    key (saveKey).onClick = call (&TopBar::onSave);
    key (saveAsKey).onClick = call (&TopBar::onSaveAs);
    key (undoKey).onClick = call (&TopBar::onUndo);
    key (redoKey).onClick = call (&TopBar::onRedo);
    key (slotAKey).onClick = slotCall (0);
    key (slotBKey).onClick = slotCall (1);
    key (copyKey).onClick = call (&TopBar::onCopy);
    key (menuKey).onClick = call (&TopBar::onMenu);
}

void TopBar::setPreset (juce::String name, juce::String bankLabel)
{
    // An unchanged name and label cause no repaint; a change to either repaints only the name box.
    if (name == preset && bankLabel == bank)
        return;
    preset = std::move (name);
    bank = std::move (bankLabel);
    repaintNameArea();
}

void TopBar::setBadge (juce::String text)
{
    if (text == badge)
        return;
    badge = std::move (text);
    repaintNameArea();
}

void TopBar::setUndoRedo (bool canUndo, bool canRedo)
{
    // A disabled key draws faded and does not move when pressed.
    key (undoKey).setEnabled (canUndo);
    key (redoKey).setEnabled (canRedo);
}

void TopBar::setSlot (int active, juce::String label)
{
    slot = active;
    // With dontSendNotification no click callback fires; any index other than 0 or 1 turns both
    // slot keys off.
    key (slotAKey).setToggleState (active == 0, juce::dontSendNotification);
    key (slotBKey).setToggleState (active == 1, juce::dontSendNotification);
    // Stored even while "COPIED" shows, so the delayed restore in showCopied shows the latest
    // label.
    copyText = std::move (label);
    // While "COPIED" shows, the new label waits for the feedback to end.
    if (key (copyKey).getButtonText() != copiedText)
        key (copyKey).setButtonText (copyText);
}

void TopBar::showCopied()
{
    key (copyKey).setButtonText (copiedText);
    // The SafePointer becomes null if the bar is deleted first, and the delayed restore then does
    // nothing.
    juce::Timer::callAfterDelay (900,
                                 [bar = juce::Component::SafePointer<TopBar> (this)]
                                 {
                                     if (bar != nullptr)
                                         bar->key (copyKey).setButtonText (bar->copyText);
                                 });
}

juce::Rectangle<float> TopBar::badgeBounds() const
{
    if (badge.isEmpty())
        return {};
    // 8 units of padding on each side. Example: text 40 wide gives bw 56 and x 356.9; y 11.5 plus
    // half of 16 is 19.5, the name box's vertical centre.
    const float bw = textWidth (badgeFont(), badge) + 16.0f;
    return {412.9f - bw, 11.5f, bw, 16.0f};
}

juce::Path TopBar::monogramPath()
{
    juce::Path p;
    // Two closed outlines on a 256 grid; paint scales them by 20/256 and moves them to 14, 9.5, a
    // 20-unit square.
    p.startNewSubPath (0, 0);
    p.lineTo (187, 0);
    p.lineTo (187, 158);
    p.lineTo (81, 52);
    p.lineTo (23, 52);
    p.lineTo (23, 256);
    p.lineTo (0, 256);
    p.closeSubPath();
    p.startNewSubPath (69, 98);
    p.lineTo (175, 204);
    p.lineTo (233, 204);
    p.lineTo (233, 0);
    p.lineTo (256, 0);
    p.lineTo (256, 256);
    p.lineTo (69, 256);
    p.closeSubPath();
    return p;
}

bool TopBar::isInNameArea (juce::Point<float> p) noexcept
{
    const auto a = nameArea();
    // Half-open: the right and bottom edges are outside.
    return p.x >= a.getX() && p.x < a.getRight() && p.y >= a.getY() && p.y < a.getBottom();
}

namespace
{
    bool inside (juce::Rectangle<float> b, juce::Point<float> p)
    {
        // An empty rectangle at the origin contains no point, since p.x >= 0 and p.x < 0 cannot
        // both hold, so no badge means no badge hits.
        return p.x >= b.getX() && p.y >= b.getY() && p.x < b.getRight() && p.y < b.getBottom();
    }
} // namespace

void TopBar::updateNameHover (juce::Point<float> position)
{
    const bool isInside = isInNameArea (position);
    // The cursor is set on every move; a repaint happens only when hover changes.
    setMouseCursor (isInside ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (isInside != nameHover)
    {
        nameHover = isInside;
        repaintNameArea();
    }
}

void TopBar::repaintNameArea()
{
    repaint (nameRepaintArea);
}

void TopBar::mouseMove (const juce::MouseEvent& e)
{
    updateNameHover (e.position);
}

void TopBar::mouseExit (const juce::MouseEvent&)
{
    // -1, -1 lies outside the name area, so leaving the bar clears the hover.
    updateNameHover ({-1.0f, -1.0f});
}

void TopBar::mouseUp (const juce::MouseEvent& e)
{
    // Right clicks and drags call nothing.
    if (e.mods.isRightButtonDown() || e.mouseWasDraggedSinceMouseDown())
        return;

    // The badge lies inside the name area (its right edge 412.9 is before 417.9), so it is tested
    // first, or a badge click would call onName.
    if (inside (badgeBounds(), e.position))
    {
        if (onBadge)
            onBadge();
    }
    else if (isInNameArea (e.position))
    {
        if (onName)
            onName();
    }
}

juce::String TopBar::getTooltip()
{
    const auto p = getMouseXYRelative().toFloat();
    // A badge whose text does not start with "UPDATE" lies inside the name area, so it falls
    // through to the presets tip.
    if (inside (badgeBounds(), p) && badge.startsWith ("UPDATE"))
        return tip ("UPDATE", "A newer version is available: what is new, and the download link.");
    if (isInNameArea (p))
        return tip (keySpecs[prevKey].tipTitle, keySpecs[prevKey].tipText);
    return {};
}

void TopBar::resized()
{
    const float w = (float) getWidth();
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const auto& spec = keySpecs[i];
        // Example: at width 1000 the menu key's 859.2 becomes 959.2, placed at 959; at width 900
        // every key stays where its row says.
        const int x = spec.followsRightEdge ? juce::roundToInt (w - 900.0f + spec.x) : juce::roundToInt (spec.x);
        keys[i]->setBounds (x, spec.y, spec.w, spec.h);
    }
}

void TopBar::paintBackground (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The cache is sized in physical pixels: a bar 1000 by 40 at scale 2 gives an image 2000 by
    // 80.
    const int pixelsWide = juce::jmax (1, juce::roundToInt (w * s));
    const int pixelsHigh = juce::jmax (1, juce::roundToInt (h * s));

    // Rebuilt only when there is no image yet, the scale changed or the pixel size changed;
    // otherwise each paint reuses it.
    if (background.isNull() || !keldor::approximatelyEqual (s, cacheScale) || background.getWidth() != pixelsWide ||
        background.getHeight() != pixelsHigh)
    {
        cacheScale = s;
        juce::Image image (juce::Image::ARGB, pixelsWide, pixelsHigh, true, juce::SoftwareImageType());
        {
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::scale (s));
            ig.setGradientFill (
                juce::ColourGradient (palette::barTop, 0.0f, 0.0f, palette::barBottom, 0.0f, 39.0f, false));
            ig.fillRect (0.0f, 0.0f, w, h);
            // A one-pixel dark bottom edge at the bar's normal height.
            ig.setColour (scaledChannels (palette::barBottom, 0.625f));
            ig.fillRect (0.0f, 39.0f, w, h - 39.0f);
        }
        // Runs after the Graphics scope has closed, so the drawing is finished before pixels are
        // read; it shades 39 units' worth of rows (78 at scale 2), leaving the dark edge unshaded.
        shadeTopBar (image, juce::roundToInt (39.0f * s));
        background = image;
    }

    // Drawn into the bar's logical size, so the physical-pixel image maps one to one at scale s.
    g.drawImage (background, {0.0f, 0.0f, w, h});
}

void TopBar::paintNameBox (juce::Graphics& g)
{
    const auto box = nameArea();
    juce::Path boxPath;
    boxPath.addRoundedRectangle (box, 3.0f);
    g.setColour (scaledChannels (palette::barShade, 0.6666667f));
    g.fillPath (boxPath);
    innerShadow (g, boxPath, juce::Colours::black, 0.0f, 1.0f, 3.0f);
    g.setColour (nameHover ? palette::outline : palette::widget);
    // The name area inset by half a unit (141.9 + 0.5, 276 − 1), so the 1-unit stroke lies inside
    // the box.
    g.drawRoundedRectangle (142.4f, 7.0f, 275.0f, 25.0f, 3.0f, 1.0f);

    const auto b = badgeBounds();
    const bool hasBadge = b.getWidth() > 0.0f && b.getHeight() > 0.0f;
    // Text stops 8 before the badge. Example: a badge at 356.9 leaves 348.9; with no badge the
    // limit is 407.9.
    const float right = hasBadge ? b.getX() - 8.0f : 407.9f;

    const auto bf = bankFont();
    // An empty bank label takes no width, and the preset name gets the full space.
    const float bankWidth = bank.isEmpty() ? 0.0f : textWidth (bf, bank) + 8.0f;
    g.setFont (bf);
    g.setColour (palette::inkFaint);
    g.drawText (bank, juce::Rectangle<float> (right - bankWidth, 6.5f, bankWidth, 26.0f),
                juce::Justification::centredRight, false);

    g.setFont (presetFont());
    g.setColour (palette::text);
    // Width is right minus bank width minus 158.9. Example: 407.9 and a bank label 50 wide give
    // 199; a longer name is cut with an ellipsis.
    g.drawText (preset, juce::Rectangle<float> (154.9f, 6.5f, right - bankWidth - 141.9f - 17.0f, 26.0f),
                juce::Justification::centredLeft, true);

    if (hasBadge)
    {
        g.setColour (palette::accent.withAlpha ((std::uint8_t) 0x29));
        g.fillRoundedRectangle (b, 4.0f);
        g.setColour (palette::accent.withAlpha ((std::uint8_t) 0x99));
        g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                                juce::jmax (0.0f, b.getHeight() - 1.0f), 4.0f, 1.0f);
        const auto f = badgeFont();
        const float tw = textWidth (f, badge);
        g.setFont (f);
        g.setColour (palette::highlightText);
        // The text is centred by its measured width, and the 4 extra units keep rounding from
        // clipping it.
        g.drawText (badge, juce::Rectangle<float> (b.getCentreX() - tw / 2.0f, b.getY(), tw + 4.0f, b.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}

void TopBar::paint (juce::Graphics& g)
{
    // Drawn in order: background, monogram, product name, then the name box on top.
    paintBackground (g);

    g.setColour (palette::text);
    g.fillPath (monogramPath(), juce::AffineTransform::scale (20.0f / 256.0f).translated (14.0f, 9.5f));

    g.setFont (productFont());
    g.setColour (palette::text);
    // The name runs from 44 to 6 before the previous-preset key: 64 wide with that key at 114,
    // squeezed down to 0.7 of its width before it is cut.
    g.drawFittedText (product,
                      juce::Rectangle<int> (44, 8, juce::roundToInt ((float) key (prevKey).getX() - 6.0f - 44.0f), 23),
                      juce::Justification::centredLeft, 1, 0.7f);

    paintNameBox (g);
}

void shadeTopBar (juce::Image& image, int rows)
{
    const int width = image.getWidth();
    // A negative row count means every row; otherwise no more rows than the image has.
    const int n = rows < 0 ? image.getHeight() : juce::jmin (image.getHeight(), rows);
    if (width <= 0 || n <= 0)
        return;

    // Column terms depend only on x, so they are computed once and reused for each row.
    std::vector<double> bands ((size_t) width), ramp ((size_t) width);
    for (int i = 0; i < width; ++i)
    {
        const double x = (i + 0.5) / width;
        // Two soft plateaus across the width: about 0.2 from 0.66 to 0.8, and about 0.26 from
        // 0.835 to 0.985.
        bands[(size_t) i] = 0.2 * sig ((x - 0.66) / 0.012) * sig ((0.8 - x) / 0.012) +
                            0.26 * sig ((0.985 - x) / 0.012) * sig ((x - 0.835) / 0.012);
        // Negative on the left and positive on the right: -0.06 at x 0, -0.042 at x 0.3, and 0.08
        // at x 1.
        ramp[(size_t) i] = 0.08 * std::pow (juce::jlimit (0.0, 1.0, (x - 0.3) / 0.7), 1.5) - 0.06 * (1.0 - x);
    }

    juce::Image::BitmapData pixels (image, 0, 0, width, n, juce::Image::BitmapData::readWrite);
    for (int j = 0; j < n; ++j)
    {
        // Falls from nearly 1 on the top row to 0.75 on the bottom, so the bands fade downward.
        const double rowWeight = 0.75 + 0.25 * (1.0 - (j + 0.5) / n);
        for (int k = 0; k < width; ++k)
        {
            const double a = 0.42 * (rowWeight * bands[(size_t) k] + ramp[(size_t) k]);
            // A very small change is skipped, and so are fully transparent pixels.
            if (std::abs (a) < 0.0001)
                continue;
            const auto c = pixels.getPixelColour (k, j); // unpremultiplied
            if (c.getAlpha() == 0)
                continue;

            double r = c.getFloatRed(), gr = c.getFloatGreen(), bl = c.getFloatBlue();
            // A positive amount moves the colour toward white, blue least and red most; example: a
            // 0.1 and red 0.2 give 1 − 0.8 × 0.9 = 0.28. A negative amount scales all three toward
            // black.
            if (a > 0.0)
            {
                r = 1.0 - (1.0 - r) * (1.0 - a);
                gr = 1.0 - (1.0 - 0.98 * a) * (1.0 - gr);
                bl = 1.0 - (1.0 - 0.94 * a) * (1.0 - bl);
            }
            else
            {
                r *= 1.0 + a;
                gr *= 1.0 + a;
                bl *= 1.0 + a;
            }
            pixels.setPixelColour (k, j,
                                   juce::Colour::fromFloatRGBA ((float) r, (float) gr, (float) bl, c.getFloatAlpha()));
        }
    }
}
} // namespace halvik
