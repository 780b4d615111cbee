#pragma once

// A window manager that carries out a request to activate a window late: after the click that
// asked for it has closed the window, as a busy desktop does.

#include "ListenerThread.h"

#include <atomic>

namespace brimel::test
{
/** Stands in for the window manager's late answer to a click in `dialog`: the first time the keys
    go into `host` (the window that holds the editor) after it starts, it gives them to `dialog` at
    once, as the window manager does when the click's request to activate the dialog reaches it
    then. It runs on a thread and a connection of its own, as a window manager does, and works
    beside a real one. */
class LateActivation
{
public:
    LateActivation (unsigned long host, unsigned long dialog);
    ~LateActivation();

    /** Whether the keys have gone into `host` since it started. */
    bool answered() const { return answeredFlag.load(); }

    /** Whether its request took the keys to `dialog`: false when the dialog had gone by then. */
    bool tookTheKeys() const { return tookTheKeysFlag.load(); }

private:
    void run();

    void* connection = nullptr;
    unsigned long host = 0, dialog = 0;
    std::atomic<bool> answeredFlag{false}, tookTheKeysFlag{false};
    ListenerThread listener;
};
} // namespace brimel::test
