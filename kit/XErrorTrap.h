#pragma once

// X requests made on a host's behalf that no X error of theirs can end: a host's toolkit (GTK, say)
// puts its own X error handler back after every trap of its own, and that handler ends the host on
// any error it is shown.

struct _XDisplay; // Xlib's Display

namespace halvik
{
/** While it lives, X errors raised by the requests made on `display` are kept from every other
    handler: a window of another program (a window manager's frame, a host's window) can go between
    finding it and naming it in a request. Errors for other displays, or for requests made before
    the trap began, go on to the handler that was there before. Nests; one thread at a time, as X
    requests of the plug-in are made on its message thread. Ending the trap waits for the server's
    answer to every request made under it, so that none of their errors comes after it. */
class XErrorTrap
{
public:
    explicit XErrorTrap (_XDisplay* display);
    ~XErrorTrap();

    /** Whether any request made under the trap so far has failed (waits for the server's answer). */
    bool failed();

    XErrorTrap (const XErrorTrap&) = delete;
    XErrorTrap& operator= (const XErrorTrap&) = delete;

private:
    friend struct XErrorTrapHandler;
    void sync() const;

    _XDisplay* display;
    unsigned long firstRequest;
    int errorsBefore;
    XErrorTrap* outer;
};

/** Puts the framework's own X requests that name windows other programs own under an XErrorTrap:
    its focus handling walks up from the window that has the keys and from its own window to the
    root, and it asks about drag sources and the desktop's settings window. Call on the message
    thread before the editor shows; calling again does nothing. Nothing off Linux. */
void trapFrameworkXErrors();
} // namespace halvik
