/*
 * Checks the panel's packaged images as loaded through ArtCache. Each listed image must have its
 * size at 1x and 2x and hold equal-height frames stacked top to bottom that differ from their
 * neighbours. The 2x files must carry detail of their own. Each knob frame must show a bright
 * pointer at the angle of its value, and lamp and toggle frames must be in their expected states.
 * The PanelArt fixture holds the shared cache during each test, and the helpers read pixels frame
 * by frame: framesDiffer compares raw rows, while polar and brightest find and sample the knob
 * pointer.
 */
#include "editor/panel/ArtCache.h"

#include <gtest/gtest.h>

namespace
{
using brimel::ui::ArtCache;

// One shipped image: its file name and extension, its 1x size, and how many frames are stacked top
// to bottom in it.
struct ImageRow
{
    const char* name;
    const char* extension;
    int width, height, frames;
};

// Each frame is height / frames tall, e.g. gain is 128 frames of 82 by 82 and lc two frames of 32
// by 64.
const ImageRow shippedImages[] = {
    {"bg", "jpg", 1000, 276, 1},         {"gain", "png", 82, 10496, 128},     {"peak", "png", 82, 10496, 128},
    {"gain_shadow", "png", 210, 178, 1}, {"peak_shadow", "png", 210, 178, 1}, {"hf", "png", 30, 3840, 128},
    {"hf_shadow", "png", 76, 72, 1},     {"lc", "png", 32, 128, 2},           {"pw", "png", 32, 128, 2},
    {"meter", "png", 52, 168, 3},        {"lamp", "png", 28, 56, 2},
};

// Compares frames a and b of a vertical strip row by row as raw bytes, pixelStride times width per
// row, and returns true at the first row that differs.
bool framesDiffer (const juce::Image& image, int frameHeight, int a, int b)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < frameHeight; ++y)
        if (std::memcmp (pixels.getLinePointer (a * frameHeight + y), pixels.getLinePointer (b * frameHeight + y),
                         (size_t) (pixels.pixelStride * image.getWidth())) != 0)
            return true;
    return false;
}

juce::Point<float> polar (juce::Point<float> c, float r, float angle)
{
    // The angle runs clockwise from straight up because image y grows downward: 0 gives (c.x, c.y
    // - r), and a quarter turn gives (c.x + r, c.y).
    return {c.x + r * std::sin (angle), c.y - r * std::cos (angle)};
}

/** The brightest pixel of the 3 x 3 neighbourhood of a point. */
float brightest (const juce::Image& image, juce::Point<float> p)
{
    // Taking the maximum over 3 by 3 pixels tolerates rounding the point to the pixel grid.
    float most = 0.0f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            most = std::max (
                most, image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy).getBrightness());
    return most;
}

class PanelArt : public ::testing::Test
{
protected:
    // Each test holds a reference to the shared cache while it calls the static getImage.
    std::shared_ptr<ArtCache> holder = brimel::ui::sharedArtCache();
};

TEST_F (PanelArt, EveryImageHasItsSizeAtBothScalesAndItsFramesDiffer)
{
    for (const auto& row : shippedImages)
        for (int scale : {1, 2})
        {
            SCOPED_TRACE (juce::String (row.name) + " at " + juce::String (scale) + "x");
            const auto image = ArtCache::getImage (row.name, row.extension, scale == 2);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), row.width * scale);
            EXPECT_EQ (image.getHeight(), row.height * scale);
            // An uneven height would leave frames of unequal size, and the frame comparison below
            // would be misaligned.
            EXPECT_EQ (image.getHeight() % row.frames, 0);

            const int frameHeight = image.getHeight() / row.frames;
            for (int i = 1; i < row.frames; ++i)
                EXPECT_TRUE (framesDiffer (image, frameHeight, i - 1, i)) << "frames " << i - 1 << " and " << i;
        }
}

TEST_F (PanelArt, TwoTimesFilesAreRedrawnNotUpscaled)
{
    // An upscale would repeat every pixel in 2 x 2 blocks; a redrawn file has detail between them.
    const auto image = ArtCache::getImage ("gain", "png", true);
    int differingBlocks = 0;
    // The first 164 by 164 pixels are frame 0 of the 2x gain strip; each even (x, y) is the top
    // left of a 2 by 2 block, 6724 blocks in all, compared with its right-hand neighbour.
    for (int y = 0; y < 164; y += 2)
        for (int x = 0; x < 164; x += 2)
            differingBlocks += image.getPixelAt (x, y) != image.getPixelAt (x + 1, y) ? 1 : 0;
    EXPECT_GT (differingBlocks, 1000);
}

TEST_F (PanelArt, EveryKnobFrameShowsAClearPointerWhereItsValueSays)
{
    const std::pair<const char*, float> knobs[] = {{"gain", 36.0f}, {"peak", 36.0f}, {"hf", 13.0f}};
    for (const auto& [name, radius] : knobs)
        for (int scale : {1, 2})
        {
            const auto image = ArtCache::getImage (name, "png", scale == 2);
            const int size = image.getWidth();
            for (int i = 0; i < 128; ++i)
            {
                // Frame i stands for the value i / 127; the pointer sweeps 270 degrees from -135.
                const float angle = juce::degreesToRadians (-135.0f + 270.0f * (float) i / 127.0f);
                // Frames are square and as wide as the strip, so frame i's centre lies size times
                // (i + 0.5) down.
                const juce::Point<float> centre ((float) size * 0.5f, (float) size * ((float) i + 0.5f));
                // The pointer is sought at 0.68 of the knob radius, scaled for 2x; the point half
                // a turn away must be dark, so a pointer drawn the wrong way round fails.
                const auto on = polar (centre, radius * 0.68f * (float) scale, angle);
                const auto opposite =
                    polar (centre, radius * 0.68f * (float) scale, angle + juce::MathConstants<float>::pi);
                EXPECT_GT (brightest (image, on), 0.75f) << name << " frame " << i << " at " << scale << "x";
                EXPECT_LT (
                    image.getPixelAt (juce::roundToInt (opposite.x), juce::roundToInt (opposite.y)).getBrightness(),
                    0.45f)
                    << name << " frame " << i << " at " << scale << "x";
            }
        }
}

TEST_F (PanelArt, LampFrameZeroIsLitAndFrameOneDark)
{
    const auto lamp = ArtCache::getImage ("lamp", "png", false);
    // Lamp frames are 28 pixels tall, so (14, 14) and (14, 42) are the centres of frames 0 and 1.
    const float lit = lamp.getPixelAt (14, 14).getBrightness(), dark = lamp.getPixelAt (14, 42).getBrightness();
    EXPECT_GT (lit, 0.8f);
    EXPECT_LT (dark, 0.45f);
}

TEST_F (PanelArt, TogglesPointAtTheirPrintedPositions)
{
    // The lever's ball sits 21 pixels above or below the pivot: "lc" is up for LIMIT (frame 1),
    // "pw" is up for power on (frame 0, not bypassed).
    const auto leverUp = [] (const juce::Image& strip, int frame)
    {
        // lc and pw frames are 64 pixels tall with the pivot at 32, so rows 11 and 53 are the
        // ball's up and down spots; the lever counts as up when the upper spot is nearly opaque
        // and the lower one is not.
        const int top = frame * 64;
        return strip.getPixelAt (16, top + 11).getAlpha() > 200 && strip.getPixelAt (16, top + 53).getAlpha() < 200;
    };
    const auto lc = ArtCache::getImage ("lc", "png", false), pw = ArtCache::getImage ("pw", "png", false);
    EXPECT_FALSE (leverUp (lc, 0));
    EXPECT_TRUE (leverUp (lc, 1));
    EXPECT_TRUE (leverUp (pw, 0));
    EXPECT_FALSE (leverUp (pw, 1));
}
} // namespace
