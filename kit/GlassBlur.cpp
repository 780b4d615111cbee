/*
 * Prepares a blurred background picture. downscaleImage shrinks an image by repeated 2 x 2
 * averaging, then does one final resample. boxBlur runs a separable box blur, first along every
 * row and then along every column, and each line goes through blurLine's running sum. All byte
 * work assumes four-byte ARGB pixels, and calling boxBlur several times gives a smoother blur.
 */
#include "kit/GlassBlur.h"

#include <vector>

namespace halvik
{
namespace
{
    // The scratch buffer packs pixels at this size, whatever the image's own pixel stride.
    constexpr int bytesPerPixel = 4;

    /** Halves an ARGB image: each byte of a pixel is the rounded mean of the 2 x 2 source bytes;
        an odd last row or column is dropped. */
    juce::Image halved (const juce::Image& source)
    {
        // Integer halving drops an odd last row or column, and a 1-pixel side becomes 0.
        const int w = source.getWidth() / 2;
        const int h = source.getHeight() / 2;
        juce::Image result (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            const auto* top = in.getLinePointer (2 * y);
            const auto* bottom = in.getLinePointer (2 * y + 1);
            auto* dest = out.getLinePointer (y);

            for (int x = 0; x < w; ++x)
            {
                const int left = 2 * x * in.pixelStride;
                const int right = left + in.pixelStride;

                for (int b = 0; b < bytesPerPixel; ++b)
                {
                    const int sum = top[left + b] + top[right + b] + bottom[left + b] + bottom[right + b];
                    // Adding 2 before the shift rounds to nearest: bytes 10, 11, 11 and 11 sum to
                    // 43, and 45 >> 2 gives 11.
                    dest[x * out.pixelStride + b] = (juce::uint8) ((sum + 2) >> 2);
                }
            }
        }
        return result;
    }

    /** The box blur of n pixels `stride` bytes apart, computed into `scratch` and copied back, so
        every output reads only unblurred input; the window's indexes are clamped to the line. */
    void blurLine (juce::uint8* first, int n, int stride, juce::uint8* scratch)
    {
        // With radius 4 the window is 9 pixels.
        constexpr int window = 2 * boxBlurRadius + 1;
        // Indexes past either end repeat the edge pixel, so the sum always covers a full window
        // and the edges are not darkened.
        const auto at = [first, stride, n] (int i, int b) -> int
        { return first[(size_t) juce::jlimit (0, n - 1, i) * (size_t) stride + (size_t) b]; };

        for (int b = 0; b < bytesPerPixel; ++b)
        {
            int sum = 0;
            // Primes the sum for output 0 with pixels -4..4, where the four negative indexes
            // repeat pixel 0.
            for (int i = -boxBlurRadius; i <= boxBlurRadius; ++i)
                sum += at (i, b);

            for (int i = 0; i < n; ++i)
            {
                // Integer division truncates; the largest sum, 9 x 255, fits easily in an int.
                scratch[i * bytesPerPixel + b] = (juce::uint8) (sum / window);
                // Slides the window one step: the sum for output 0 covers -4..4, and after this
                // line it covers -3..5, the window of output 1.
                sum += at (i + boxBlurRadius + 1, b) - at (i - boxBlurRadius, b);
            }
        }

        // Written back only after all four channels are done, because the running sums must read
        // the line as it was.
        for (int i = 0; i < n; ++i)
            for (int b = 0; b < bytesPerPixel; ++b)
                first[(size_t) i * (size_t) stride + (size_t) b] = scratch[i * bytesPerPixel + b];
    }
} // namespace

juce::Image downscaleImage (const juce::Image& image, int targetWidth, int targetHeight)
{
    // Converting first gives halved the four-byte layout it indexes.
    auto current = image.convertedToFormat (juce::Image::ARGB);

    // Stops before going below the target. For example, 1000 x 800 to 250 x 200 halves twice to
    // exactly 250 x 200 and returns without resampling.
    while (current.getWidth() >= 2 * targetWidth && current.getHeight() >= 2 * targetHeight)
        current = halved (current);

    if (current.getWidth() == targetWidth && current.getHeight() == targetHeight)
        return current;

    // The remaining gap, less than a factor of two, is closed by a high-quality stretch.
    juce::Image result (juce::Image::ARGB, targetWidth, targetHeight, true, juce::SoftwareImageType());
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (current, result.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    return result;
}

void boxBlurRow (const juce::Image::BitmapData& pixels, int y, juce::uint8* scratch)
{
    blurLine (pixels.getLinePointer (y), pixels.width, pixels.pixelStride, scratch);
}

void boxBlurColumn (const juce::Image::BitmapData& pixels, int x, juce::uint8* scratch)
{
    // Stepping by the line stride makes the same blurLine walk down a column.
    blurLine (pixels.getPixelPointer (x, 0), pixels.height, pixels.lineStride, scratch);
}

void boxBlur (juce::Image& image)
{
    // An invalid image is returned untouched.
    if (!image.isValid())
        return;

    jassert (image.getFormat() == juce::Image::ARGB);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    // Sized for the longer side, so one buffer serves both the row and the column passes.
    std::vector<juce::uint8> scratch ((size_t) juce::jmax (pixels.width, pixels.height) * bytesPerPixel);

    for (int y = 0; y < pixels.height; ++y)
        boxBlurRow (pixels, y, scratch.data());

    for (int x = 0; x < pixels.width; ++x)
        boxBlurColumn (pixels, x, scratch.data());
}
} // namespace halvik
