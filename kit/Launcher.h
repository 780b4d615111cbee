#pragma once

// Hands web addresses and documents to the desktop's handler. Everything the product opens goes
// through here, so tests can put a recorder in place and never open anything.

#include <juce_events/juce_events.h>

#include <functional>

namespace halvik
{
/** Opens an address or a document path with the desktop's default handler. */
class Launcher
{
public:
    /** Receives the checked address or absolute path; returns whether it was handed on. */
    using Function = std::function<bool (const juce::String& target)>;

    /** Opens an http or https address in the default web browser; any other text is refused. */
    static bool openInBrowser (const juce::String& address);

    /** Opens an existing file with the system's handler for its type (never runs it). */
    static bool openDocument (const juce::File& file);

    /** Opens an existing folder in the system's file manager. */
    static bool openFolder (const juce::File& folder);

    /** Opens the folder that holds an existing file in the desktop's file manager. */
    static bool showInFolder (const juce::File& file);

    /** The desktop's own launcher: xdg-open with the target as its one argument on Linux. */
    static bool launchWithDesktop (const juce::String& target);

    /** Replaces the launcher while it lives (tests); message thread only. */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (Function replacement);
        ~ScopedOverride();

    private:
        Function previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

private:
    static bool launch (const juce::String& target);
    static Function& current();
};
} // namespace halvik
