#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
// Before any framework header: the framework's X window system and its X symbols.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "kit/XErrorTrap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <type_traits>
#include <utility>

namespace halvik
{
#if JUCE_LINUX || JUCE_BSD
/** The one X error handler of every trap, in place while any trap lives. */
struct XErrorTrapHandler
{
    // The innermost trap, the handler that was in place before the outermost began, and how many
    // errors the traps have kept. The handler may be called on another thread, for another
    // connection of the host's, while the message thread begins or ends a trap.
    static inline std::mutex lock;
    static inline XErrorTrap* innermost = nullptr;
    static inline XErrorHandler before = nullptr;
    static inline int kept = 0;

    static int handle (::Display* display, XErrorEvent* error)
    {
        XErrorHandler previous = nullptr;
        {
            const std::lock_guard<std::mutex> held (lock);
            for (auto* trap = innermost; trap != nullptr; trap = trap->outer)
            {
                if (trap->display == display && error->serial >= trap->firstRequest)
                {
                    ++kept;
                    return 0;
                }
            }
            previous = before;
        }
        return previous != nullptr ? previous (display, error) : 0;
    }
};

XErrorTrap::XErrorTrap (_XDisplay* d)
    : display (d)
    , firstRequest (d != nullptr ? NextRequest (d) : 0)
    , errorsBefore (0)
    , outer (nullptr)
{
    if (display == nullptr)
        return;

    // Errors of requests made before the trap (their serial is older) are not its own: they reach
    // the handler that was in place.
    auto* x = juce::X11Symbols::getInstance();
    const std::lock_guard<std::mutex> held (XErrorTrapHandler::lock);
    errorsBefore = XErrorTrapHandler::kept;
    outer = std::exchange (XErrorTrapHandler::innermost, this);
    if (outer == nullptr)
        XErrorTrapHandler::before = x->xSetErrorHandler (&XErrorTrapHandler::handle);
}

XErrorTrap::~XErrorTrap()
{
    if (display == nullptr)
        return;

    sync();
    const std::lock_guard<std::mutex> held (XErrorTrapHandler::lock);
    XErrorTrapHandler::innermost = outer;
    if (outer == nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler (std::exchange (XErrorTrapHandler::before, nullptr));
}

bool XErrorTrap::failed()
{
    if (display == nullptr)
        return false;
    sync();
    const std::lock_guard<std::mutex> held (XErrorTrapHandler::lock);
    return XErrorTrapHandler::kept != errorsBefore;
}

void XErrorTrap::sync() const
{
    // A request with a reply has had its error, if any, by the time its call returns: only
    // requests still unanswered need a round trip.
    if (LastKnownRequestProcessed (display) + 1 < NextRequest (display))
        juce::X11Symbols::getInstance()->xSync (display, False);
}

namespace
{
    /** One entry of the framework's table of X functions, called under a trap. */
    template <auto entry,
              typename Function = std::remove_reference_t<decltype (std::declval<juce::X11Symbols&>().*entry)>>
    struct Trapped;

    template <auto entry, typename Result, typename... Args>
    struct Trapped<entry, Result (*) (::Display*, Args...)>
    {
        static inline Result (*framework) (::Display*, Args...) = nullptr;

        static Result call (::Display* display, Args... args)
        {
            const XErrorTrap trap (display);
            return framework (display, args...);
        }

        static void install (juce::X11Symbols& x)
        {
            if (x.*entry == &call)
                return;
            framework = x.*entry;
            x.*entry = &call;
        }
    };
} // namespace

void trapFrameworkXErrors()
{
    // Each module carries its own framework, with its own table: the traps go into this one's, once
    // per table (the framework makes a new one if it ever starts X again). The requests that name a
    // window of another program: the walks up the window tree (focus, frames), the window's
    // attributes, geometry and position, properties (drag sources, the settings window), focus
    // requests for a window going away, and events sent to another program's window.
    auto& x = *juce::X11Symbols::getInstance();
    Trapped<&juce::X11Symbols::xQueryTree>::install (x);
    Trapped<&juce::X11Symbols::xGetWindowAttributes>::install (x);
    Trapped<&juce::X11Symbols::xGetGeometry>::install (x);
    Trapped<&juce::X11Symbols::xTranslateCoordinates>::install (x);
    Trapped<&juce::X11Symbols::xGetWindowProperty>::install (x);
    Trapped<&juce::X11Symbols::xSetInputFocus>::install (x);
    Trapped<&juce::X11Symbols::xSendEvent>::install (x);
}
#else
XErrorTrap::XErrorTrap (_XDisplay* d)
    : display (d)
    , firstRequest (0)
    , errorsBefore (0)
    , outer (nullptr)
{
}

XErrorTrap::~XErrorTrap() = default;

bool XErrorTrap::failed()
{
    return false;
}

void XErrorTrap::sync() const {}

void trapFrameworkXErrors() {}
#endif
} // namespace halvik
