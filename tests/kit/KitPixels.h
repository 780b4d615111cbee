#pragma once

// Pixel helpers for the kit's drawing tests.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace brimel::test
{
/** `paint` drawn into a fresh ARGB image of w x h, over `background` (transparent by default). */
inline juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint,
                           juce::Colour background = juce::Colours::transparentBlack, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

/** The largest difference of any channel (alpha included) between two colours. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

/** Whether any pixel of `area` differs from `background` by more than `threshold`. */
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int threshold = 24)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), background) > threshold)
                return true;
    return false;
}

/** The right-most column of `area` with ink over `background`, or -1. */
inline int rightmostInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                         int threshold = 24)
{
    for (int x = area.getRight() - 1; x >= area.getX(); --x)
        if (hasInk (image, {x, area.getY(), 1, area.getHeight()}, background, threshold))
            return x;
    return -1;
}

/** How much a pixel adds over `background`: the distance of their premultiplied channels. An
    almost transparent pixel's own colour is noise (one unit of alpha can read back as pure white),
    but what it adds is next to nothing. */
inline int inkOver (juce::Colour pixel, juce::Colour background)
{
    const auto a = pixel.getPixelARGB(), b = background.getPixelARGB();
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

/** The pixel of `area` that differs most from `background`. */
inline juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    juce::Colour best = background;
    int bestDistance = -1;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); inkOver (c, background) > bestDistance)
            {
                best = c;
                bestDistance = inkOver (c, background);
            }
    return best;
}
/** The contrast of two opaque colours as the web's accessibility guidelines measure it. */
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace brimel::test
