#pragma once

// Tooltips for one component's window, with a tooltip window that exists only while the pointer
// is over that component. A tooltip window looks for the pointer several times a second, asking
// the window system where it is, and so wakes the process of an editor nobody is pointing at.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvik
{
class HoverTooltips : private juce::MouseListener, private juce::AsyncUpdater
{
public:
    /** Serves `owner` and everything inside it, showing a tip after `delayMs` drawn with `look`. */
    HoverTooltips (juce::Component& owner, int delayMs, juce::LookAndFeel& look);
    ~HoverTooltips() override;

    void setEnabled (bool on);
    bool isEnabled() const noexcept { return enabled; }

    /** The tooltip window, while tooltips are on and the pointer is over the owner; else nullptr. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void handleAsyncUpdate() override;
    void open();
    void close();

    juce::Component& owner;
    juce::LookAndFeel& look;
    const int delayMs;
    bool enabled = false;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
} // namespace halvik
