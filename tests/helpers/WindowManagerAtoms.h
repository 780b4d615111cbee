#pragma once

// Under a bare X server (Xvfb without a window manager) JUCE 7 looks up the window-manager atoms
// without creating them and then fails with BadAtom; interning them first lets real windows open.

namespace brimel::test
{
/** Interns the window-manager atoms on $DISPLAY, if there is one; keeps that connection open so
    the server does not reset (and forget them) between our connection and JUCE's. */
void internWindowManagerAtoms();
} // namespace brimel::test
