// brimel-artgen OUTPUT_FOLDER: draws the panel art at 1x and 2x, the logos and the layout
// description into OUTPUT_FOLDER. Same input, same bytes: a test reruns it against resources/.

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/KnobArt.h"
#include "tools/artgen/LayoutText.h"
#include "tools/artgen/LogoArt.h"
#include "tools/artgen/PanelBackground.h"
#include "tools/artgen/SwitchArt.h"

#include <iostream>

namespace
{
// Deletes first because a juce::FileOutputStream on an existing file appends at its end, which
// would leave old bytes behind the new image. The extension picks the encoder: .jpg gets JPEG at
// quality 0.93, anything else PNG. Returns false if the stream won't open or the encoder fails.
bool writeImage (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;

    if (file.hasFileExtension ("jpg"))
    {
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.93f);
        return jpeg.writeImageToStream (image, out);
    }
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

// Writes the text's UTF-8 bytes with no terminating null, so the file holds exactly the string.
bool writeText (const juce::File& file, const juce::String& text)
{
    file.deleteFile();
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

int run (const juce::File& folder)
{
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The layout text is generated once and used twice: written verbatim as ui_layout.json, and
    // parsed into a var that feeds the background and the frame counts and positions below, so the
    // file and the images come from the same data.
    const auto layoutText = artgen::layoutJson();
    const auto layout = juce::JSON::parse (layoutText);
    const auto parts = layout["parts"];
    // Later writes are chained as `write && ok`, not `ok && write`, so after a failure every
    // remaining file is still written while the flag stays false.
    bool ok = writeText (folder.getChildFile ("ui_layout.json"), layoutText);
    ok = writeText (folder.getChildFile ("monogram-wedge.svg"), artgen::monogramSvg()) && ok;
    ok = writeText (folder.getChildFile ("halvik-horizontal.svg"), artgen::makerLogoSvg()) && ok;

    // Every bitmap is written at 1x and 2x; in the second pass name ("gain", "png") gives
    // gain_2x.png.
    for (int scale : {1, 2})
    {
        const auto name = [&] (const char* stem, const char* ext)
        { return folder.getChildFile (juce::String (stem) + "_" + juce::String (scale) + "x." + ext); };
        const auto frames = [&] (const char* part) { return (int) parts[part]["frames"]; };

        ok = writeImage (name ("bg", "jpg"), artgen::drawPanelBackground (layout, scale)) && ok;

        // The gain and peak strips share one size (82-pixel frames, radius 36) and differ only in
        // frame count; hf is the small knob, with 30-pixel frames and radius 13.
        const auto big = artgen::drawKnobStrip (82, 36.0f, frames ("gain"), scale);
        ok = writeImage (name ("gain", "png"), big) && ok;
        ok = writeImage (name ("peak", "png"), artgen::drawKnobStrip (82, 36.0f, frames ("peak"), scale)) && ok;
        ok = writeImage (name ("hf", "png"), artgen::drawKnobStrip (30, 13.0f, frames ("hf"), scale)) && ok;

        // Shadow images put the knob centre where the layout puts it inside the shadow box.
        const auto shadowCentre = [&] (const char* part)
        {
            // Subtracting the first two shadowBox entries makes the centre local to the shadow
            // image, e.g. centre (150, 120) with shadowBox starting (45, 30) gives (105, 90).
            const auto& p = parts[part];
            return juce::Point<float> ((float) (double) p["centre"][0] - (float) (double) p["shadowBox"][0],
                                       (float) (double) p["centre"][1] - (float) (double) p["shadowBox"][1]);
        };
        ok = writeImage (name ("gain_shadow", "png"),
                         artgen::drawKnobShadow (210, 178, shadowCentre ("gain"), 36.0f, scale)) &&
             ok;
        ok = writeImage (name ("peak_shadow", "png"),
                         artgen::drawKnobShadow (210, 178, shadowCentre ("peak"), 36.0f, scale)) &&
             ok;
        ok = writeImage (name ("hf_shadow", "png"),
                         artgen::drawKnobShadow (76, 72, shadowCentre ("hf"), 13.0f, scale)) &&
             ok;

        // "lc" shows LIMIT (value 1) with the lever up; "pw" shows power on (bypass 0) up.
        ok = writeImage (name ("lc", "png"), artgen::drawToggleStrip (false, scale)) && ok;
        ok = writeImage (name ("pw", "png"), artgen::drawToggleStrip (true, scale)) && ok;
        ok = writeImage (name ("meter", "png"), artgen::drawSelectorStrip (scale)) && ok;
        ok = writeImage (name ("lamp", "png"), artgen::drawLampStrip (scale)) && ok;
    }

    // Any failed write gives exit code 1; a wrong argument count gives 2.
    if (!ok)
        std::cerr << "writing the art failed\n";
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: brimel-artgen OUTPUT_FOLDER\n";
        return 2;
    }
    // A relative OUTPUT_FOLDER is resolved against the working directory.
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
}
