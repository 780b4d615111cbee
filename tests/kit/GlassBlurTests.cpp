/*
 * Tests the glass overlay's pixel work: the box blur on rows and columns, the halving-based
 * downscale, and the blurred quarter-size snapshot the overlay takes of its host. Blur results are
 * compared byte for byte with referenceBlur, a slow per-pixel box blur, and downscale results with
 * a 2x2 halving written out by hand. The fast code must therefore match exactly, rounding
 * included. bytesAt, setBytes and bytesOf work on stored bytes in memory order rather than on
 * colours, so the checks see exactly what the code writes. The last test checks that the snapshot
 * taken when the overlay is made does not follow later host repaints.
 */
#include "kit/GlassBlur.h"
#include "kit/GlassOverlay.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using Bytes = std::array<int, 4>;

/** The four stored bytes of a pixel, in memory order. */
Bytes bytesAt (const juce::Image& image, int x, int y)
{
    // A raw pointer into the stored pixel, so the four values come in the image's memory layout,
    // not in ARGB order.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto* p = data.getPixelPointer (x, y);
    return {p[0], p[1], p[2], p[3]};
}

void setBytes (juce::Image& image, int x, int y, Bytes b)
{
    // Bytes are stored exactly as given, so a caller must pass premultiplied values itself.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    auto* p = data.getPixelPointer (x, y);
    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) b[(size_t) i];
}

juce::Image argb (int w, int h)
{
    // Created cleared, so every pixel not set is all zeros.
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

/** A straightforward box blur of one pass, written per output pixel: the average (rounded down)
    of the 9 pixels around it along a line, indexes clamped to the line; rows first, then columns. */
std::vector<Bytes> referenceBlur (std::vector<Bytes> pixels, int w, int h)
{
    // index maps a position along the line to its slot in pixels, so one lambda serves rows and
    // columns. Results go to out first, so that later windows still read the unblurred line.
    const auto lineBlur = [&] (auto index, int n)
    {
        std::vector<Bytes> out ((size_t) n);
        for (int i = 0; i < n; ++i)
            for (size_t b = 0; b < 4; ++b)
            {
                int sum = 0;
                // A window of 9 centred on i. Indexes past either end clamp to the first or last
                // pixel, so for i = 0 the first pixel is counted 5 times.
                for (int k = i - 4; k <= i + 4; ++k)
                    sum += pixels[index (juce::jlimit (0, n - 1, k))][b];
                // Integer division rounds down: a single 255 spread over nine pixels gives 28 on
                // each.
                out[(size_t) i][b] = sum / 9;
            }
        for (int i = 0; i < n; ++i)
            pixels[index (i)] = out[(size_t) i];
    };

    // Every row is blurred before any column, the order the test's reference sets for boxBlur.
    for (int y = 0; y < h; ++y)
        lineBlur ([&] (int x) { return (size_t) (y * w + x); }, w);
    for (int x = 0; x < w; ++x)
        lineBlur ([&] (int y) { return (size_t) (y * w + x); }, h);
    return pixels;
}

std::vector<Bytes> bytesOf (const juce::Image& image)
{
    std::vector<Bytes> all;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            all.push_back (bytesAt (image, x, y));
    return all;
}

/** A host that paints a flat colour, changeable after the fact. */
struct FlatHost : juce::Component
{
    // Public so a test can change the colour after a snapshot.
    juce::Colour colour{0xff3060a0};
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
};
} // namespace

TEST (GlassBlur, UniformImagesComeBackUnchanged)
{
    const Bytes premultiplied{0x20, 0x40, 0x10, 0x80};
    // Each clamped window averages nine equal values, so a uniform image must survive at every
    // size, down to 1 by 1 and single rows or columns.
    for (auto size : {juce::Point<int> (1, 1), {3, 5}, {9, 9}, {250, 86}, {40, 1}})
    {
        auto image = argb (size.x, size.y);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                setBytes (image, x, y, premultiplied);

        for (int pass = 0; pass < 3; ++pass)
            halvik::boxBlur (image);

        for (const auto& b : bytesOf (image))
            ASSERT_EQ (b, premultiplied) << size.x << " x " << size.y;
    }
}

TEST (GlassBlur, ABrightPixelSpreadsOverNinePixelsOfItsRowThenOverNineByNine)
{
    auto image = argb (21, 21);
    setBytes (image, 10, 10, {255, 255, 255, 255});
    // Scratch space for one 21-pixel line of four bytes per pixel.
    std::vector<juce::uint8> scratch (21 * 4);

    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        halvik::boxBlurRow (data, 10, scratch.data());
    }
    for (int x = 0; x < 21; ++x)
    {
        const int expected = (x >= 6 && x <= 14) ? 255 / 9 : 0; // 28 on each of the 9 pixels
        EXPECT_EQ (bytesAt (image, x, 10), (Bytes{expected, expected, expected, expected})) << x;
    }

    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        for (int x = 0; x < 21; ++x)
            halvik::boxBlurColumn (data, x, scratch.data());
    }
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
        {
            const bool inside = x >= 6 && x <= 14 && y >= 6 && y <= 14;
            // The column pass spreads each 28 over nine rows, and 28 / 9 rounds down to 3 across
            // the 9 by 9 square.
            EXPECT_EQ (bytesAt (image, x, y)[3], inside ? 28 / 9 : 0) << x << ", " << y;
        }
}

TEST (GlassBlur, EdgePixelsRepeatIntoTheWindow)
{
    // A bright pixel at the start of a row counts once for every window position clamped onto it.
    auto image = argb (12, 1);
    setBytes (image, 0, 0, {0, 0, 0, 255});
    std::vector<juce::uint8> scratch (12 * 4);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    halvik::boxBlurRow (data, 0, scratch.data());

    // At x = 0 the window spans -4 to 4, and -4 through 0 all clamp to pixel 0: five counts of 255
    // give 1275 / 9 = 141. Each step right loses one count, until the window at x = 5 starts at
    // pixel 1.
    const int expected[] = {5 * 255 / 9, 4 * 255 / 9, 3 * 255 / 9, 2 * 255 / 9, 255 / 9, 0, 0};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ (data.getPixelPointer (x, 0)[3], expected[x]) << x;
}

TEST (GlassBlur, ThreePassesMatchAPerPixelReferenceOnNoise)
{
    // The small sizes have lines shorter than the nine-pixel window, so most of each window clamps
    // onto the ends.
    for (auto size : {juce::Point<int> (250, 86), {7, 3}, {1, 12}, {5, 1}})
    {
        auto image = argb (size.x, size.y);
        // Seeded per size, so every run draws the same noise.
        juce::Random random (1234 + size.x);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                setBytes (image, x, y,
                          {random.nextInt (256), random.nextInt (256), random.nextInt (256), random.nextInt (256)});

        auto expected = bytesOf (image);
        // Three passes on both sides, so the rounding losses that build up over passes must match
        // as well.
        for (int pass = 0; pass < 3; ++pass)
        {
            halvik::boxBlur (image);
            expected = referenceBlur (expected, size.x, size.y);
        }
        EXPECT_EQ (bytesOf (image), expected) << size.x << " x " << size.y;
    }
}

TEST (GlassDownscale, HalvingRoundsTheMeanOfEachTwoByTwoBlockPerStoredByte)
{
    // Sums 1, 2 and 3 of four bytes: (sum + 2) >> 2 gives 0, 1 and 1; the odd last column goes.
    auto image = argb (5, 2);
    setBytes (image, 0, 0, {0, 0, 1, 255});
    setBytes (image, 1, 0, {0, 1, 0, 255});
    setBytes (image, 0, 1, {0, 0, 1, 255});
    setBytes (image, 1, 1, {1, 1, 1, 255});
    setBytes (image, 2, 0, {200, 100, 7, 255});
    setBytes (image, 3, 0, {201, 100, 6, 254});
    setBytes (image, 2, 1, {202, 101, 6, 253});
    setBytes (image, 3, 1, {203, 101, 6, 252});
    setBytes (image, 4, 0, {255, 255, 255, 255});

    const auto reduced = halvik::downscaleImage (image, 2, 1);
    ASSERT_EQ (reduced.getFormat(), juce::Image::ARGB);
    ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (0, 0, 2, 1));
    EXPECT_EQ (bytesAt (reduced, 0, 0), (Bytes{0, 1, 1, 255}));
    // Second block: bytes 200+201+202+203 = 806, (806+2)>>2 = 202. The alphas sum to 1014, and
    // (1014+2)>>2 = 254.
    EXPECT_EQ (bytesAt (reduced, 1, 0), (Bytes{202, 101, 6, 254}));
}

TEST (GlassDownscale, SizesAndWhetherResamplingIsNeeded)
{
    struct Case
    {
        int w, h, targetW, targetH;
        bool halvedOnly; // reached by halving alone: every output byte is a rounded 2^k x 2^k block mean
    };
    const Case cases[] = {{1000, 346, 250, 86, true}, // 500 x 173, then 250 x 86
                          {1000, 1, 250, 1, false},   // cannot be halved: resampled directly
                          {7, 5, 1, 1, true},         // 3 x 2, then 1 x 1
                          {9, 9, 4, 4, true},
                          {10, 6, 3, 2, false}}; // 5 x 3 is not yet 3 x 2

    for (const auto& c : cases)
    {
        auto image = argb (c.w, c.h);
        juce::Random random (c.w * 31 + c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                setBytes (image, x, y, {random.nextInt (256), random.nextInt (256), random.nextInt (256), 255});

        const auto reduced = halvik::downscaleImage (image, c.targetW, c.targetH);
        ASSERT_EQ (reduced.getWidth(), c.targetW) << c.w << " x " << c.h;
        ASSERT_EQ (reduced.getHeight(), c.targetH) << c.w << " x " << c.h;

        // Only cases reached by halving alone are compared byte for byte; the others are checked
        // for size only.
        if (!c.halvedOnly)
            continue;

        // Halve by hand, step by step, to the target.
        std::vector<Bytes> level = bytesOf (image);
        int w = c.w, h = c.h;
        // Halves while wider than the target. Integer division drops an odd last row or column, so
        // 173 rows become 86.
        while (w > c.targetW)
        {
            std::vector<Bytes> next;
            for (int y = 0; y < h / 2; ++y)
                for (int x = 0; x < w / 2; ++x)
                {
                    Bytes b{};
                    for (size_t k = 0; k < 4; ++k)
                        b[k] = (level[(size_t) (2 * y * w + 2 * x)][k] + level[(size_t) (2 * y * w + 2 * x + 1)][k] +
                                level[(size_t) ((2 * y + 1) * w + 2 * x)][k] +
                                level[(size_t) ((2 * y + 1) * w + 2 * x + 1)][k] + 2) >>
                               2;
                    next.push_back (b);
                }
            level = next;
            w /= 2;
            h /= 2;
        }
        EXPECT_EQ (bytesOf (reduced), level) << c.w << " x " << c.h;
    }
}

TEST (GlassSnapshot, HostSizesGiveQuarterSizeBlurredPictures)
{
    struct Case
    {
        int w, h, expectedW, expectedH;
        bool resampled; // not reachable by halving: the last step is a smooth stretch
    };
    // Each side is a quarter of the host's, rounded down but never below 1: 1000 by 1 gives 250 by
    // 1, and 7 by 3 gives 1 by 1.
    const Case cases[] = {
        {1000, 346, 250, 86, false}, {1000, 1, 250, 1, true}, {7, 3, 1, 1, true}, {1000, 496, 250, 124, false}};

    for (const auto& c : cases)
    {
        FlatHost host;
        host.setSize (c.w, c.h);
        const auto picture = halvik::GlassOverlay::blurredSnapshotOf (host);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (picture.getHeight(), c.expectedH) << c.w << " x " << c.h;
        // A flat host stays flat through reduction and blur (a stretch may soften its edges a little).
        for (auto corner : {juce::Point<int> (0, 0), {c.expectedW - 1, c.expectedH - 1}})
        {
            const auto pixel = picture.getPixelAt (corner.x, corner.y);
            // Pictures reached by halving must be exact; a stretched one may be off by up to 3 per
            // channel.
            const int tolerance = c.resampled ? 3 : 0;
            EXPECT_NEAR (pixel.getAlpha(), host.colour.getAlpha(), tolerance) << c.w << " x " << c.h;
            EXPECT_NEAR (pixel.getRed(), host.colour.getRed(), tolerance) << c.w << " x " << c.h;
            EXPECT_NEAR (pixel.getBlue(), host.colour.getBlue(), tolerance) << c.w << " x " << c.h;
        }
    }

    FlatHost empty;
    // A host of zero size gives an invalid image.
    EXPECT_FALSE (halvik::GlassOverlay::blurredSnapshotOf (empty).isValid());
}

TEST (GlassSnapshot, A1000By346HostIsHalvedTwiceThenBlurredThreeTimes)
{
    // A host with detail: the overlay's picture equals the host reduced by two halvings and then
    // blurred by three passes of the per-pixel reference.
    struct StripedHost : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff102030));
            for (int x = 0; x < getWidth(); x += 37)
            {
                g.setColour (juce::Colour::fromHSV ((float) x / 1000.0f, 0.7f, 0.9f, 1.0f));
                // Bars every 37 pixels, at heights stepping by 7 rows, give detail that a wrong
                // halving or blur would change.
                g.fillRect (x, (x * 7) % getHeight(), 13, 40);
            }
        }
    } host;
    host.setSize (1000, 346);

    const auto picture = halvik::GlassOverlay::blurredSnapshotOf (host);
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 250, 86));

    // The expected picture starts from the same component snapshot at scale 1, so only the
    // reduction and blur are under test.
    auto reduced = halvik::downscaleImage (host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f), 250, 86);
    auto expected = bytesOf (reduced);
    for (int pass = 0; pass < 3; ++pass)
        expected = referenceBlur (expected, 250, 86);
    EXPECT_EQ (bytesOf (picture), expected);
}

TEST (GlassSnapshot, StaysFrozenWhenTheHostChanges)
{
    FlatHost host;
    host.setSize (1000, 346);
    // The overlay is not yet on the host, and its snapshot is read at once, so the picture must
    // already exist here.
    halvik::GlassOverlay overlay (host, std::make_unique<juce::Component>(), {400, 200}, {});
    const auto before = bytesOf (overlay.getSnapshot());

    // Put the overlay on the host the way an editor does, and render it once to see the card.
    host.addAndMakeVisible (overlay);
    overlay.setBounds (host.getLocalBounds());
    const auto card = overlay.getCardBounds();
    // 100 pixels left of the card's centre, a point still inside the 400-pixel-wide card.
    const auto centreOfCard = card.getCentre().translated (-100, 0);
    const auto firstRender = host.createComponentSnapshot (host.getLocalBounds());

    // Repaints the host in a new colour; the card must keep showing the old picture while the area
    // around it changes.
    host.colour = juce::Colour (0xffe0c040);
    host.repaint();
    const auto secondRender = host.createComponentSnapshot (host.getLocalBounds());

    EXPECT_EQ (bytesOf (overlay.getSnapshot()), before);
    EXPECT_EQ (secondRender.getPixelAt (centreOfCard.x, centreOfCard.y),
               firstRender.getPixelAt (centreOfCard.x, centreOfCard.y))
        << "the card shows the picture taken when the overlay was made";
    EXPECT_NE (secondRender.getPixelAt (5, 5), firstRender.getPixelAt (5, 5))
        << "around the card the live host shows through, dimmed";
}
