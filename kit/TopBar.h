#pragma once

// The bar across the top of the editor: monogram and product name, the preset name box with its
// bank label and update badge, and the eleven tool keys. It decides nothing: every click goes to
// a callback the editor fills, and the editor pushes what to show through the setters.

#include "kit/ToolKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace halvik
{
class TopBar : public juce::Component, public juce::TooltipClient
{
public:
    /** The keys, in the order they are created and laid out. */
    enum Key
    {
        prevKey,
        nextKey,
        defaultKey,
        saveKey,
        saveAsKey,
        undoKey,
        redoKey,
        slotAKey,
        slotBKey,
        copyKey,
        menuKey,
        numKeys
    };

    // Clicks; an empty callback is not called.
    std::function<void()> onPrev, onNext, onDefault, onSave, onSaveAs, onUndo, onRedo, onCopy, onMenu;
    std::function<void()> onName;     // click released on the name area
    std::function<void()> onBadge;    // click released on the update badge
    std::function<void (int)> onSlot; // 0 for slot A, 1 for slot B

    explicit TopBar (juce::String productName);
    ~TopBar() override;

    // State pushed by the owner; each repaints only when something really changed.
    void setPreset (juce::String name, juce::String bankLabel);
    void setBadge (juce::String text);
    void setUndoRedo (bool canUndo, bool canRedo);
    void setSlot (int active, juce::String copyLabel);

    /** Shows "COPIED" on the copy key for 900 ms, then the copy label stored by then. */
    void showCopied();

    /** The update badge, right edge at 412.9; empty without a badge text. */
    juce::Rectangle<float> badgeBounds() const;

    /** The monogram on a 256-unit grid. */
    static juce::Path monogramPath();

    /** The preset name box, where hover and clicks count. */
    static juce::Rectangle<float> nameArea() noexcept { return {141.9f, 6.5f, 276.0f, 26.0f}; }
    static bool isInNameArea (juce::Point<float> p) noexcept;

    parts::ToolKey& key (Key k) noexcept { return *keys[(size_t) k]; }
    const juce::String& presetName() const noexcept { return preset; }
    const juce::String& bankLabel() const noexcept { return bank; }
    const juce::String& badgeText() const noexcept { return badge; }
    const juce::String& copyLabel() const noexcept { return copyText; }
    int activeSlot() const noexcept { return slot; }
    bool isNameHovered() const noexcept { return nameHover; }
    const juce::Image& backgroundCache() const noexcept { return background; }
    float backgroundCacheScale() const noexcept { return cacheScale; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

private:
    void updateNameHover (juce::Point<float> position);
    void repaintNameArea();
    void paintBackground (juce::Graphics&);
    void paintNameBox (juce::Graphics&);
    void buildKeys();

    juce::String product;
    juce::String preset{"Default"};
    juce::String bank{"FACTORY"};
    juce::String badge;
    juce::String copyText;
    int slot = 0;
    bool nameHover = false;
    juce::Image background;
    float cacheScale = 0.0f;
    std::array<std::unique_ptr<parts::ToolKey>, numKeys> keys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

/** Shades the top `rows` rows of the bar's background image (all rows when negative) with its
    light bands and left-to-right ramp. */
void shadeTopBar (juce::Image& image, int rows);
} // namespace halvik
