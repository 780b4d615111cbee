#include "kit/Launcher.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace halvik
{
namespace
{
    bool isWebAddress (const juce::String& text)
    {
        const bool http = text.startsWithIgnoreCase ("http://") && text.length() > 7;
        const bool https = text.startsWithIgnoreCase ("https://") && text.length() > 8;
        return (http || https) && !text.containsAnyOf (" \t\r\n");
    }

#if JUCE_LINUX || JUCE_BSD
    /** Launched helpers still running; each launch reaps the ones that finished, so none stays a zombie
        for longer than until the next launch. */
    std::vector<std::unique_ptr<juce::ChildProcess>>& launchedHelpers()
    {
        static std::vector<std::unique_ptr<juce::ChildProcess>> helpers;
        return helpers;
    }
#endif
} // namespace

Launcher::Function& Launcher::current()
{
    static Function function = launchWithDesktop;
    return function;
}

bool Launcher::launch (const juce::String& target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& function = current();
    return function != nullptr && function (target);
}

bool Launcher::openInBrowser (const juce::String& address)
{
    return isWebAddress (address) && launch (address);
}

bool Launcher::openDocument (const juce::File& file)
{
    return file.existsAsFile() && launch (file.getFullPathName());
}

bool Launcher::openFolder (const juce::File& folder)
{
    return folder.isDirectory() && launch (folder.getFullPathName());
}

bool Launcher::showInFolder (const juce::File& file)
{
    return file.existsAsFile() && openFolder (file.getParentDirectory());
}

bool Launcher::launchWithDesktop (const juce::String& target)
{
    // Only an address or an absolute path gets here, so the one argument can never read as an option.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

#if JUCE_LINUX || JUCE_BSD
    auto& helpers = launchedHelpers();
    helpers.erase (std::remove_if (helpers.begin(), helpers.end(), [] (const auto& p) { return !p->isRunning(); }),
                   helpers.end());

    // An argument list, never a shell command line: the target reaches xdg-open as it is.
    auto helper = std::make_unique<juce::ChildProcess>();
    if (!helper->start (juce::StringArray{"xdg-open", target}, 0))
        return false;
    helpers.push_back (std::move (helper));
    return true;
#else
    if (isWebAddress (target))
        return juce::URL (target).launchInDefaultBrowser();
    return juce::File (target).startAsProcess();
#endif
}

Launcher::ScopedOverride::ScopedOverride (Function replacement)
    : previous (std::exchange (current(), std::move (replacement)))
{
}

Launcher::ScopedOverride::~ScopedOverride()
{
    current() = std::move (previous);
}
} // namespace halvik
