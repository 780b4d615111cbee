#pragma once

// The about card: the product's monogram, name and subtitle in a light left column; the version
// and update rows, three keys and a footer of notices on the right. It shows and does only what
// its AboutInfo brings.

#include "kit/AboutInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace halvik
{
/** The content of the about overlay's glass card. */
class AboutCard : public juce::Component
{
public:
    /** One of the card's keys: glass, or filled with the colour `accent` points at. */
    class Key : public juce::Button
    {
    public:
        Key (const juce::String& keyText, const juce::Colour* accent);

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        const juce::Colour* accent;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Key)
    };

    /** One line of the right column. */
    struct Row
    {
        juce::String label;
        juce::String value;
        bool highlight = false;
    };

    explicit AboutCard (AboutInfo info);
    ~AboutCard() override;

    /** Reads the update state again and rebuilds the rows and the keys' state. */
    void refresh();

    const std::vector<Row>& getRows() const noexcept { return rows; }
    bool isBusy() const noexcept { return busy; }

    /** The top of the first row, from the card's height. */
    int getRowsTop() const noexcept;

    /** The top of the footer's first line, from the card's height. */
    int getFooterTop() const noexcept;

    Key& getCheckKey() noexcept { return checkKey; }
    Key& getManualKey() noexcept { return manualKey; }
    Key& getSiteKey() noexcept { return siteKey; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void checkForUpdates();
    void openManual();
    void paintLeftColumn (juce::Graphics& g);
    void paintRows (juce::Graphics& g, float u);
    void paintFooter (juce::Graphics& g, float u);
    juce::StringArray footerLines() const;

    AboutInfo info;
    AboutUpdate update;
    bool busy = false;
    juce::String message;
    std::vector<Row> rows;
    Key checkKey, manualKey, siteKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutCard)
};
} // namespace halvik
