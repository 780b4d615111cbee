#pragma once

// A modal frosted layer over the whole editor: the live editor dimmed around a rounded card
// whose background is a blurred picture of the editor, frozen when the overlay was made.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvik
{
/** Covers its host and shows one content component on a glass card in the middle. It never closes
    itself: Escape, its close button and clicks outside the card call the owner's close request. */
class GlassOverlay : public juce::Component
{
public:
    /** The circular close button in the card's top right corner. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
    };

    /** Takes the snapshot of `host` at once; the owner gives the overlay its bounds afterwards. */
    GlassOverlay (juce::Component& host, std::unique_ptr<juce::Component> content, juce::Point<int> cardSize,
                  std::function<void()> onClose);

    /** The blurred quarter-size picture of the host (null for a host of zero size). */
    const juce::Image& getSnapshot() const noexcept { return snapshot; }

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    CloseButton& getCloseButton() noexcept { return closeButton; }

    /** The frozen picture of `host`: a quarter of its size, blurred three times; null when the host
        has no area to picture. */
    static juce::Image blurredSnapshotOf (juce::Component& host);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void requestClose();

    // Declared in this order so that destruction takes the close request first, then the close
    // button, the content and last the snapshot.
    juce::Image snapshot;
    std::unique_ptr<juce::Component> content;
    juce::Point<int> cardSize;
    juce::Rectangle<int> card;
    CloseButton closeButton;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassOverlay)
};
} // namespace halvik
