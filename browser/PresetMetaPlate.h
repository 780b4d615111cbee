#pragma once

// The small form over the editor in which the user names a new preset or edits the details of a
// user preset: name, category, tags and one line of description. It owns itself, hands what was
// entered to one callback and then deletes itself; it owns no preset data and touches no file.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvik
{
class PresetMetaPlate : public juce::Component, public juce::TextEditor::Listener, public juce::ComponentListener
{
public:
    /** What goes into the plate and comes out of it. */
    struct Values
    {
        juce::String name;
        juce::String category;
        juce::StringArray tags;
        juce::String description;
    };

    /** The choices the plate offers; moved into the plate. */
    struct Options
    {
        juce::StringArray categories;                                     // empty: only "User"
        std::function<juce::StringArray (const juce::String&)> tagParser; // empty: splitTags
        juce::StringArray knownTags;                                      // completions while typing a tag
    };

    using SaveCallback = std::function<void (const Values&)>;

    /** A text box that repaints the plate when it gains or loses focus, so the wells show it at once. */
    class Box : public juce::TextEditor
    {
    public:
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
    };

    /** Where the tag row's chips go and how many tags they show. */
    struct ChipLayout
    {
        juce::Array<juce::Rectangle<float>> chips; // one per shown tag, in order
        int shown = 0;
        bool hasOverflow = false;
        juce::Rectangle<float> overflow;
        juce::Rectangle<float> add;
    };

    /** Opens a plate over the whole of `parent`, its content enlarged by `scale`; the plate owns
        itself and is deleted after it closed or with its parent. */
    static PresetMetaPlate* show (juce::Component& parent, const juce::String& title, bool saveAs, Values values,
                                  Options options, SaveCallback onSave, float scale);

    ~PresetMetaPlate() override;

    /** The default tag parser: comma-separated, trimmed, without leading '#', lower case, unique. */
    static juce::StringArray splitTags (const juce::String& text);

    /** The chips of `tags` for a plate whose top-left corner is `origin`. */
    static ChipLayout chipLayout (const juce::StringArray& tags, bool inputOpen, juce::Point<float> origin);

    /** The first known tag that completes `typed`, is not `typed` itself and is not chosen yet. */
    static juce::String tagSuggestion (const juce::String& typed, const juce::StringArray& knownTags,
                                       const juce::StringArray& chosen);

    juce::StringArray parseTagInput (const juce::String& text) const;
    ChipLayout chipLayout() const;
    juce::String tagSuggestion() const;
    void commitTagInput();
    void removeTag (int index);

    /** The plate's top-left corner in its own coordinates. */
    juce::Point<int> plateOrigin() const;

    // Read access for the owner's tests and the editor.
    const juce::String& getTitle() const noexcept { return title; }
    const juce::StringArray& getTags() const noexcept { return tags; }
    int getCategoryIndex() const noexcept { return categoryIndex; }
    bool isTagInputOpen() const noexcept { return tagInputOpen; }
    bool isSaveAs() const noexcept { return saveAs; }
    bool isClosed() const noexcept { return closed; }
    int getHover() const noexcept { return hover; }
    Box& getNameBox() noexcept { return nameBox; }
    Box& getDescriptionBox() noexcept { return descriptionBox; }
    Box& getTagInput() noexcept { return tagInput; }
    /** The box that takes the keys as the plate opens: the name to save under, or the description. */
    Box& openingBox() noexcept { return saveAs ? nameBox : descriptionBox; }
    const juce::Image& getBackdrop() const noexcept { return backdrop; }

    /** The boxes of the buttons and the category well, in plate coordinates. */
    juce::Rectangle<float> saveButtonBounds() const;
    juce::Rectangle<float> cancelButtonBounds() const;
    juce::Rectangle<float> categoryWellBounds() const;
    juce::Rectangle<float> tagsWellBounds() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    void componentBeingDeleted (juce::Component& component) override;

private:
    PresetMetaPlate (juce::Image backdrop, const juce::String& title, bool saveAs, Values values, Options options,
                     SaveCallback onSave);

    void trySave();
    Values collectValues() const;
    void close();
    void showCategoryMenu();
    void openTagInput();
    void acceptSuggestion();
    void commitTagsBeforeLastComma();
    void layoutTagRow();

    void paintPlate (juce::Graphics& g, juce::Rectangle<float> plateBox);
    void paintTagRow (juce::Graphics& g);

    juce::Component::SafePointer<juce::Component> parent;
    juce::Image backdrop;
    juce::String title;
    bool saveAs = false;
    Options options;
    SaveCallback onSave;

    Box nameBox, descriptionBox, tagInput;
    juce::StringArray tags;
    int categoryIndex = 0;
    bool tagInputOpen = false;
    int hover = 0;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMetaPlate)
};
} // namespace halvik
