// A host whose X error handler ends it, as a GTK host's does (Ardour's toolkit puts its own handler
// back after every trap of its own): it opens one BRIMEL editor (VST3 or CLAP), installs such a
// handler, then hands the plug-in the id of a window that another program has just destroyed (a
// drag that enters the editor from a source window gone meanwhile, which the framework asks for
// the kinds of data it offers), and clicks ADVANCED. The drawer opening shows that the plug-in
// went on after handling the drag.
//
//   brimel_x_error_probe vst3|clap
//
// Prints "drawer opened" and ends with 0 when the host lived; the handler ends it with 3, printing
// the failed request.
#include "ClapInstance.h"
#include "HostedEditor.h"
#include "helpers/WindowManagerAtoms.h"

#include <iostream>

#include <unistd.h>

// After the framework, whose names Xlib's macros would take.
#include <X11/Xlib.h>

namespace
{
namespace clap = brimel::test::clap;

enum Exit
{
    lived = 0,
    endedByXError = 3,
    noEditor = 5,
    noDrawer = 6,
    badArguments = 64
};

const juce::Point<float> advancedPill{922.0f, 331.0f};

int endTheHost (Display*, XErrorEvent* error)
{
    std::cout << "X error " << (int) error->error_code << " for request " << (int) error->request_code << std::endl;
    _exit (endedByXError);
}

/** The innermost window below `window`, down its first children: the plug-in's own. */
Window innermostBelow (Display* display, Window window)
{
    for (;;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0 || count == 0)
            return window;
        window = children[0];
        XFree (children);
    }
}

/** A drag entering `target` from a window that no longer exists, offering more kinds of data than
    its message holds, so that the receiver asks the source's window for its list. */
void dragFromAGoneWindowInto (Display* display, Window target)
{
    const auto gone = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, gone);

    XEvent enter{};
    enter.xclient.type = ClientMessage;
    enter.xclient.window = target;
    enter.xclient.message_type = XInternAtom (display, "XdndEnter", False);
    enter.xclient.format = 32;
    enter.xclient.data.l[0] = (long) gone;
    enter.xclient.data.l[1] = (3L << 24) | 1L; // protocol version 3, more types in XdndTypeList
    XSendEvent (display, target, False, NoEventMask, &enter);
    XSync (display, False);
}

int runVst3 (Display* display)
{
    auto plugin = brimel::test::loadBrimel();
    if (plugin == nullptr)
        return noEditor;
    brimel::test::HostWindow window (*plugin);
    if (!window.waitForSize (1000, 346))
        return noEditor;

    const auto previous = XSetErrorHandler (endTheHost);
    dragFromAGoneWindowInto (display, innermostBelow (display, (Window) window.getPeer()->getNativeHandle()));
    const bool opened = window.click (advancedPill) && window.waitForSize (1000, 496);
    XSetErrorHandler (previous);
    return opened ? lived : noDrawer;
}

int runClap (Display* display)
{
    brimel::test::ClapInstance instance;
    if (instance.hosted == nullptr || instance.hosted->gui == nullptr)
        return noEditor;
    auto& hosted = *instance.hosted;
    const juce::Rectangle<int> area{30, 30, 1000, 346};
    const brimel::test::NativeHostWindow parent (area);
    if (parent.id() == 0 || !brimel::test::showEmbedded (hosted, parent))
        return noEditor;
    hosted.pumpMainThread (300);

    const auto previous = XSetErrorHandler (endTheHost);
    dragFromAGoneWindowInto (display, innermostBelow (display, (Window) parent.id()));
    const auto pill = parent.screenPosition() + advancedPill.roundToInt();
    const auto asked = [&hosted]
    {
        for (const auto& size : hosted.requestedSizes())
            if (size == std::pair<uint32_t, uint32_t> (1000, 496))
                return true;
        return false;
    };
    bool opened = brimel::test::runXdotoolFor (
        hosted, {"mousemove", "--sync", juce::String (pill.x), juce::String (pill.y), "click", "1"});
    for (const auto end = juce::Time::getMillisecondCounter() + 20000u; opened && !asked();)
    {
        hosted.pumpMainThread (20);
        opened = juce::Time::getMillisecondCounter() < end;
    }
    XSetErrorHandler (previous);
    hosted.gui->destroy (hosted.plugin);
    return opened && asked() ? lived : noDrawer;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return badArguments;
    const std::string format = argv[1];

    brimel::test::internWindowManagerAtoms();
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return noEditor;

    int result = badArguments;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = format == "vst3" ? runVst3 (display) : format == "clap" ? runClap (display) : badArguments;
    }
    XCloseDisplay (display);
    if (result == lived)
        std::cout << "drawer opened" << std::endl;
    return result;
}
