// brimel-art-pixel-compare REFERENCE GENERATED: compares the art generator's output with the
// committed art by what it shows, for builds whose JUCE is not the one that drew the committed
// bytes. Another JUCE shapes, outlines and anti-aliases glyphs a little differently and ships its
// own image codecs, so its files cannot match byte for byte; they must still show the same art.
//
// Text files compare byte for byte, images pixel by pixel, and SVG files as the pictures they draw
// at 2x. A file fails when more than `maxStrayFraction` of its pixels differ by more than
// `strayLevel` in any channel: JUCE 8.0.12 stays below 0.02 % (anti-aliasing, gradient tables,
// codecs), while moving the centred legends by one design pixel already changes about 0.9 %.

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{
// Differences of up to this many levels (of 255) are rounding, codecs and anti-aliasing.
constexpr int strayLevel = 40;
// The share of pixels that may differ by more: single edge pixels that round the other way.
constexpr double maxStrayFraction = 0.001;

int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

/** An SVG file drawn at twice its own size, the density the 2x panel art is drawn at. */
juce::Image renderSvg (const juce::File& file)
{
    auto drawable = juce::Drawable::createFromSVGFile (file);
    if (drawable == nullptr)
        return {};

    const auto bounds = drawable->getDrawableBounds();
    juce::Image image (juce::Image::ARGB, juce::roundToInt (bounds.getRight() * 2.0f),
                       juce::roundToInt (bounds.getBottom() * 2.0f), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawable->draw (g, 1.0f, juce::AffineTransform::scale (2.0f));
    return image;
}

juce::Image picture (const juce::File& file)
{
    return file.hasFileExtension ("svg") ? renderSvg (file) : juce::ImageFileFormat::loadFrom (file);
}

/** Compares one pair of files; prints what differs and returns whether they show the same. */
bool samePicture (const juce::File& reference, const juce::File& generated)
{
    const auto name = reference.getFileName();
    if (!(reference.hasFileExtension ("png;jpg;svg")))
    {
        const bool same = reference.loadFileAsString() == generated.loadFileAsString();
        std::cout << name << ": " << (same ? "identical text" : "TEXT DIFFERS") << "\n";
        return same;
    }

    const auto a = picture (reference), b = picture (generated);
    if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds())
    {
        std::cout << name << ": UNREADABLE OR SIZE DIFFERS\n";
        return false;
    }

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    long long stray = 0;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const int d = channelDistance (pa.getPixelColour (x, y), pb.getPixelColour (x, y));
            largest = juce::jmax (largest, d);
            stray += d > strayLevel ? 1 : 0;
        }

    const double fraction = (double) stray / ((double) a.getWidth() * (double) a.getHeight());
    const bool same = fraction <= maxStrayFraction;
    std::cout << name << ": " << stray << " pixels (" << fraction * 100.0 << " %) differ by more than " << strayLevel
              << ", largest difference " << largest << (same ? "" : "  DIFFERS") << "\n";
    return same;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: brimel-art-pixel-compare REFERENCE_FOLDER GENERATED_FOLDER\n";
        return 2;
    }

    const juce::File referenceFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File generatedFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    bool allSame = true;
    auto references = referenceFolder.findChildFiles (juce::File::findFiles, false);
    references.sort();
    for (const auto& reference : references)
    {
        const auto generated = generatedFolder.getChildFile (reference.getFileName());
        allSame = (generated.existsAsFile() && samePicture (reference, generated)) && allSame;
    }
    return allSame ? 0 : 1;
}
