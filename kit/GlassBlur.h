#pragma once

// The picture behind a glass card: a cheap reduction of the host's snapshot and a box blur on
// integer running sums, so the cost of each pass does not depend on the blur radius.

#include <juce_graphics/juce_graphics.h>

namespace halvik
{
/** The image reduced to `targetWidth` x `targetHeight`: halved on the stored (premultiplied)
    bytes while both sides are at least twice the target, then resampled only when a size remains
    that halving could not reach. Always an ARGB image. */
juce::Image downscaleImage (const juce::Image& image, int targetWidth, int targetHeight);

/** The blur's half window: each output averages 2 x boxBlurRadius + 1 pixels. */
inline constexpr int boxBlurRadius = 4;

/** One in-place blur pass over an ARGB image: every row, then every column. */
void boxBlur (juce::Image& image);

/** Blurs row `y` of `pixels` in place; `scratch` holds at least a row's worth of pixels. */
void boxBlurRow (const juce::Image::BitmapData& pixels, int y, juce::uint8* scratch);

/** Blurs column `x` of `pixels` in place; `scratch` holds at least a column's worth of pixels. */
void boxBlurColumn (const juce::Image::BitmapData& pixels, int x, juce::uint8* scratch);
} // namespace halvik
