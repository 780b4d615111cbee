#pragma once

// The preset list the editor shows in a glass overlay: search, side switches, category sidebar,
// rows with favourite stars and chips, a footer, a row menu and the rename and delete dialogs.

#include "browser/PresetBrowserModel.h"
#include "kit/GlassButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** The preset browser on its 1610 x 560 card. Everything it shows and does goes through the
    callbacks its owner moves in (see PresetBrowserModel); it never touches files itself. */
class PresetBrowser : public juce::Component,
                      public PresetBrowserModel,
                      public juce::TooltipClient,
                      private juce::TextEditor::Listener
{
public:
    explicit PresetBrowser (Callbacks callbacksToUse);
    ~PresetBrowser() override;

    /** The menu of one row: load, favourite, and per kind edit, rename, delete, show, hide. */
    juce::PopupMenu rowMenu (const Item& item);

    /** The visible row under a point, as an index into visibleItems(), or -1. */
    int rowAt (juce::Point<int> position) const;

    // juce::Component
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // juce::TooltipClient
    juce::String getTooltip() override;

    //==============================================================================
    juce::TextEditor searchBox;
    GlassButton factoryButton{"FACTORY"};
    GlassButton userButton{"USER"};
    GlassButton deleteButton{"DELETE"};
    GlassButton saveAsButton{"SAVE AS..."};
    GlassButton loadButton{"LOAD"};
    GlassButton keepOpenButton{"KEEP OPEN"};

private:
    // PresetBrowserModel
    juce::String searchText() const override;
    int viewHeight() const override;
    void updateButtons() override;
    void changed() override;

    /** A character typed while the list has the keys goes into the search box. */
    bool typeIntoSearch (const juce::KeyPress& key);

    // juce::TextEditor::Listener
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    void remove (const Item& item);
    void rename (const Item& item);
    /** Gives the list the keys again when a dialog it opened closes. */
    void takeKeysBack();
    void toggleKeepOpen();
    void closeIfSet();
    int categoryAt (juce::Point<int> position) const;
    bool inStarArea (juce::Point<int> position) const;

    void paintPanel (juce::Graphics& g) const;
    void paintSearchWell (juce::Graphics& g) const;
    void paintSidebar (juce::Graphics& g) const;
    void paintHeadings (juce::Graphics& g) const;
    void paintRows (juce::Graphics& g, const std::vector<Item>& visible) const;
    void paintRow (juce::Graphics& g, const Item& item, float y) const;
    void paintEmptyTextOrThumb (juce::Graphics& g, const std::vector<Item>& visible) const;
    void paintFooter (juce::Graphics& g) const;

    /** Start and width of column 0 (name) to 3 (settings). */
    juce::Range<float> column (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace halvik
