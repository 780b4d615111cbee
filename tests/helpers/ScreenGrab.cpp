// What the X server really shows: for tests that must see a window's pixels on screen, not
// only what a component would paint into a snapshot. Kept apart because Xlib's macros clash
// with JUCE names; libX11 is opened at run time, as JUCE itself does.

#include "ScreenGrab.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace brimel::test
{
namespace
{
    /** The 8-bit value of the channel selected by `mask` in an X pixel. */
    juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        const auto maximum = mask >> shift;
        return (juce::uint8) (((pixel & mask) >> shift) * 255u / maximum);
    }
} // namespace

bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

juce::File artefactFolder()
{
    juce::File folder (BRIMEL_TEST_ARTEFACTS);
    folder.createDirectory();
    return folder;
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream (image, out))
        return {};
    return file;
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return {};
    auto* openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (x11, "XOpenDisplay"));
    auto* closeDisplay = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (x11, "XCloseDisplay"));
    auto* rootWindow = reinterpret_cast<decltype (&XDefaultRootWindow)> (dlsym (x11, "XDefaultRootWindow"));
    auto* getImage = reinterpret_cast<decltype (&XGetImage)> (dlsym (x11, "XGetImage"));
    if (openDisplay == nullptr || closeDisplay == nullptr || rootWindow == nullptr || getImage == nullptr)
        return {};

    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return {};

    // The server refuses a grab that reaches past the screen with an X error, which ends a test
    // program: a window that the window manager is still placing can lie partly off the screen.
    // Only the part on the screen is grabbed; the rest of the picture stays black.
    juce::Image image;
    const auto root = rootWindow (display);
    const auto screen = juce::Rectangle<int> (0, 0, DisplayWidth (display, DefaultScreen (display)),
                                              DisplayHeight (display, DefaultScreen (display)));
    const auto shown = area.getIntersection (screen);
    if (auto* x = shown.isEmpty() ? nullptr
                                  : getImage (display, root, shown.getX(), shown.getY(), (unsigned) shown.getWidth(),
                                              (unsigned) shown.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
        const auto offset = shown.getPosition() - area.getPosition();
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int px = 0; px < shown.getWidth(); ++px)
            {
                const auto p = XGetPixel (x, px, y);
                image.setPixelAt (
                    offset.x + px, offset.y + y,
                    juce::Colour (channel (p, x->red_mask), channel (p, x->green_mask), channel (p, x->blue_mask)));
            }
        XDestroyImage (x);
    }
    closeDisplay (display);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace brimel::test
