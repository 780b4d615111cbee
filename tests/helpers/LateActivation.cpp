#include "LateActivation.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace brimel::test
{
namespace
{
    /** The keys went to `host` or into a window inside it, by a request (not the pointer's move). */
    bool keysWentInto (const xcb_focus_in_event_t& focusIn)
    {
        return focusIn.mode == XCB_NOTIFY_MODE_NORMAL &&
               (focusIn.detail == XCB_NOTIFY_DETAIL_VIRTUAL || focusIn.detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL ||
                focusIn.detail == XCB_NOTIFY_DETAIL_ANCESTOR || focusIn.detail == XCB_NOTIFY_DETAIL_NONLINEAR);
    }
} // namespace

LateActivation::LateActivation (unsigned long hostWindow, unsigned long dialogWindow)
    : host (hostWindow)
    , dialog (dialogWindow)
{
    auto* c = xcb_connect (nullptr, nullptr);
    if (xcb_connection_has_error (c) != 0)
    {
        xcb_disconnect (c);
        return;
    }
    connection = c;
    // Any number of programs may hear a window's focus changes, the host's own included.
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes (c, (xcb_window_t) host, XCB_CW_EVENT_MASK, &mask);
    free (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr)); // in place before the click
    listener.start ([this] { run(); });
}

LateActivation::~LateActivation()
{
    listener.stop();
    if (auto* c = static_cast<xcb_connection_t*> (connection))
        xcb_disconnect (c);
}

void LateActivation::run()
{
    auto* c = static_cast<xcb_connection_t*> (connection);
    while (!answeredFlag.load())
    {
        while (auto* event = xcb_poll_for_event (c))
        {
            const bool into = (event->response_type & 0x7f) == XCB_FOCUS_IN &&
                              keysWentInto (*reinterpret_cast<xcb_focus_in_event_t*> (event));
            free (event);
            if (!into || answeredFlag.load())
                continue;
            // As a window manager focuses a window it activates; the error, when the dialog has
            // gone meanwhile, comes back here and reaches no handler.
            auto* error = xcb_request_check (c, xcb_set_input_focus_checked (c, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                                            (xcb_window_t) dialog, XCB_CURRENT_TIME));
            tookTheKeysFlag = error == nullptr;
            free (error);
            answeredFlag = true;
        }
        if (xcb_connection_has_error (c) != 0 || !listener.waitForInput (xcb_get_file_descriptor (c)))
            return;
    }
}
} // namespace brimel::test
