#include "kit/HoverTooltips.h"

namespace halvik
{
HoverTooltips::HoverTooltips (juce::Component& o, int delay, juce::LookAndFeel& l)
    : owner (o)
    , look (l)
    , delayMs (delay)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    cancelPendingUpdate();
    owner.removeMouseListener (this);
    close();
}

void HoverTooltips::setEnabled (bool on)
{
    enabled = on;
    if (!on)
        close();
    else if (owner.isMouseOver (true))
        open();
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (enabled)
        open();
}

void HoverTooltips::mouseMove (const juce::MouseEvent&)
{
    // The pointer may have been inside already when the tips were switched on.
    if (enabled && window == nullptr)
        open();
}

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // Between two parts of the owner an exit comes just before the next part's enter: whether the
    // pointer has really left is known once both have been handled.
    triggerAsyncUpdate();
}

void HoverTooltips::handleAsyncUpdate()
{
    if (!owner.isMouseOver (true))
        close();
}

void HoverTooltips::open()
{
    if (window != nullptr)
        return;
    window = std::make_unique<juce::TooltipWindow> (&owner, delayMs);
    window->setLookAndFeel (&look);
    window->setAlwaysOnTop (true);
}

void HoverTooltips::close()
{
    if (window == nullptr)
        return;
    window->setLookAndFeel (nullptr);
    window.reset();
}
} // namespace halvik
