/*
 * A modal editing plate laid over a parent component, with fields for a preset's name, category,
 * tags and description. `show` snapshots and blurs the parent, then adds a heap-allocated plate
 * that covers the parent and listens to it. The plate deletes itself, on a later message after
 * `close`, or at once if the parent is deleted. The fixed 480×296 panel is centred at
 * `plateOrigin`, and every rectangle is an offset from it. `chipLayout` is recomputed from `tags`
 * for painting, hit-testing and placing the tag input, so all three agree. `hover` codes the
 * element under the mouse: 1 save, 2 cancel, 3 add-tag, 4 category, 10+i chip i.
 */
#include "browser/PresetMetaPlate.h"

#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/Looks.h"
#include "kit/Palette.h"

#include <cmath>

namespace halvik
{
namespace
{
    // The panel's fixed size in plate coordinates. All offsets below assume it.
    constexpr float plateWidth = 480.0f;
    constexpr float plateHeight = 296.0f;
    // The most characters the tag input accepts.
    constexpr int maxTagLength = 32;
    const juce::String addTagText ("+ ADD TAG");

    juce::Font chipFont()
    {
        return font (condensedSemiBold, 11.0f, 0.12f);
    }
    juce::Font buttonFont()
    {
        return font (condensedBold, 10.0f, 0.2f);
    }
    juce::Font valueFont()
    {
        return font (condensedBold, 15.0f, 0.02f);
    }
    juce::Font labelFont()
    {
        return font (condensedSemiBold, 9.0f, 0.3f);
    }
    juce::Font titleFont()
    {
        return font (condensedBold, 15.0f, 0.16f);
    }

    float chipTextWidth (const juce::String& text)
    {
        // Rounded up so chip widths stay whole pixels.
        return std::ceil (textWidth (chipFont(), text));
    }

    juce::Rectangle<float> nonNegative (juce::Rectangle<float> r)
    {
        // Clamps a negative width or height to zero, as `outlineBox` produces for rectangles under
        // one pixel.
        return r.withSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
    }

    juce::Rectangle<float> outlineBox (juce::Rectangle<float> r)
    {
        // Insets by half a pixel so a 1‑px stroke falls on whole pixels: a 20‑wide rect becomes 19
        // wide starting at x+0.5.
        return nonNegative ({r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f});
    }

    void styleBox (juce::TextEditor& box, const juce::Font& boxFont, juce::Colour text, int leftIndent)
    {
        box.setFont (boxFont);
        box.applyFontToAllText (boxFont);
        box.setJustification (juce::Justification::centredLeft);
        box.setIndents (leftIndent, 0);
        box.setBorder ({});
        // The editor's own background and outlines are made transparent so the well painted by the
        // plate shows through.
        for (auto id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                        juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
            box.setColour (id, juce::Colours::transparentBlack);
        box.setColour (juce::TextEditor::textColourId, text);
        box.setColour (juce::TextEditor::highlightColourId, palette::accent.withAlpha (textSelectionAlpha));
        box.setColour (juce::TextEditor::highlightedTextColourId, text);
        box.setColour (juce::CaretComponent::caretColourId, palette::brass);
        box.applyColourToAllText (text);
    }

    /** A text field's well on the plate: a light sunken rounded box, ringed in accent when focused. */
    void paintWell (juce::Graphics& g, juce::Rectangle<float> r, bool focused)
    {
        juce::Path shape;
        shape.addRoundedRectangle (r, 5.0f);
        g.setColour (palette::plate.withAlpha ((std::uint8_t) 0xe6));
        g.fillPath (shape);
        innerShadow (g, shape, juce::Colours::black.withAlpha ((std::uint8_t) 0x2e), 0.0f, 1.0f, 3.0f);

        auto outlineColour = palette::window.withAlpha ((std::uint8_t) 0x29);
        if (focused)
        {
            g.setColour (palette::accent.withAlpha ((std::uint8_t) 0x1f));
            g.drawRoundedRectangle (r.expanded (1.0f), 6.0f, 2.0f);
            outlineColour = palette::accent.withAlpha ((std::uint8_t) 0x8c);
        }
        g.setColour (outlineColour);
        g.drawRoundedRectangle (outlineBox (r), 5.0f, 1.0f);
    }

    void paintButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool lit, bool accent)
    {
        juce::Path shape;
        shape.addRoundedRectangle (r, 5.0f);
        dropShadow (g, shape, juce::Colours::black.withAlpha ((std::uint8_t) 0x2e), 0.0f, 2.0f, 5.0f);

        const auto top = lit ? palette::plate.brighter (0.04f) : palette::plate.colour();
        const auto bottom = lit ? palette::silver.colour() : palette::silver.brighter (0.04f);
        g.setGradientFill ({top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false});
        g.fillPath (shape);
        innerShadow (g, shape, juce::Colours::white.withAlpha ((std::uint8_t) 0x40), 0.0f, 1.0f, 0.0f);

        g.setColour (accent ? palette::accent.withAlpha ((std::uint8_t) 0xcc)
                            : palette::window.withAlpha ((std::uint8_t) 0x40));
        g.drawRoundedRectangle (outlineBox (r), 5.0f, 1.0f);

        drawTextAnchored (g, text, r.getCentreX(), r.getY(), r.getHeight(), 1, buttonFont(),
                          accent ? palette::brass.colour() : palette::window.colour());
    }

    void paintScrew (juce::Graphics& g, float cx, float cy)
    {
        g.setColour (juce::Colours::white.withAlpha ((std::uint8_t) 0x0f));
        g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
        g.setColour (juce::Colours::black.withAlpha ((std::uint8_t) 0x99));
        g.fillEllipse (cx - 6.5f, cy - 4.5f, 13.0f, 13.0f);

        juce::ColourGradient head (palette::silverLight, cx - 1.8f, cy - 2.4f, palette::inkSoft, cx - 1.8f + 9.6f,
                                   cy - 2.4f, true);
        head.addColour (0.5625, palette::keyText);
        g.setGradientFill (head);
        g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);

        g.setColour (juce::Colours::black.withAlpha ((std::uint8_t) 0x73));
        g.drawEllipse (cx - 5.5f, cy - 5.5f, 11.0f, 11.0f, 1.0f);
    }

    void paintLabel (juce::Graphics& g, const juce::String& text, float x, float y)
    {
        g.setFont (labelFont());
        g.setColour (palette::inkSoft);
        g.drawText (text, juce::Rectangle<float> (x, y, textWidth (labelFont(), text) + 4.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }

    /** The half-size, blurred picture of `parent` that lies behind the plate. */
    juce::Image blurredSnapshot (juce::Component& parent)
    {
        // An empty parent yields an invalid image, which `paint` skips.
        const auto area = parent.getLocalBounds();
        if (area.isEmpty())
            return {};

        // The snapshot is taken at half scale and converted to a software ARGB image so the
        // convolution can work on its pixels.
        const auto shot = juce::SoftwareImageType().convert (
            parent.createComponentSnapshot (area, true, 0.5f).convertedToFormat (juce::Image::ARGB));
        juce::Image blurred (juce::Image::ARGB, shot.getWidth(), shot.getHeight(), true, juce::SoftwareImageType());
        juce::ImageConvolutionKernel kernel (13);
        kernel.createGaussianBlur (6.0f);
        kernel.applyToImage (blurred, shot, blurred.getBounds());
        return blurred;
    }
} // namespace

//==============================================================================
void PresetMetaPlate::Box::focusGained (FocusChangeType cause)
{
    // The plate paints the wells' focus rings from focus state, so it must repaint whenever a box
    // gains or loses focus.
    juce::TextEditor::focusGained (cause);
    if (auto* plate = getParentComponent())
        plate->repaint();
}

void PresetMetaPlate::Box::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (auto* plate = getParentComponent())
        plate->repaint();
}

//==============================================================================
juce::StringArray PresetMetaPlate::splitTags (const juce::String& text)
{
    // Splits on commas, trims, strips leading '#', lowercases and drops empties and duplicates:
    // "#Warm, bass,, WARM" gives ["warm", "bass"].
    juce::StringArray result;
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
    {
        auto tag = piece.trim();
        // Every leading '#' goes, so "##lo" becomes "lo".
        while (tag.startsWithChar ('#'))
            tag = tag.substring (1);
        tag = tag.trim().toLowerCase();
        if (tag.isNotEmpty() && !result.contains (tag))
            result.add (tag);
    }
    return result;
}

// Lays chips left to right from x+39 and stops at the first tag that does not fit. Later tags are
// not shown even if they are shorter. Each chip but the last must leave room for a 6‑px gap, the
// add box and a 40‑px overflow marker. With the origin at 0, the input open (add width 120) and a
// 40‑px label, the chip is 66 wide: 39+66+6+120+40 = 271 ≤ 441, so it is placed and x becomes 111.
PresetMetaPlate::ChipLayout PresetMetaPlate::chipLayout (const juce::StringArray& tags, bool inputOpen,
                                                         juce::Point<float> origin)
{
    ChipLayout layout;
    const float y = origin.y + 144.0f;
    const float addWidth = inputOpen ? 120.0f : chipTextWidth (addTagText) + 16.0f;
    const float rightLimit = origin.x + 441.0f;
    float x = origin.x + 39.0f;

    for (int i = 0; i < tags.size(); ++i)
    {
        const float width = chipTextWidth (tags[i].toUpperCase()) + 26.0f;
        // The last tag needs no room for the marker, because if it fits there is nothing left
        // over.
        const float roomForOverflow = i == tags.size() - 1 ? 0.0f : 40.0f;
        if (x + width + 6.0f + addWidth + roomForOverflow > rightLimit)
            break;
        layout.chips.add ({x, y, width, 20.0f});
        x += width + 6.0f;
    }
    layout.shown = layout.chips.size();

    if (layout.shown < tags.size())
    {
        layout.hasOverflow = true;
        // A 34‑wide marker plus a 6‑px gap, which is why x moves on by 40.
        layout.overflow = {x, y, 34.0f, 20.0f};
        x += 40.0f;
    }
    // The add box, and the tag input placed on it, always follow the last chip or the marker.
    layout.add = {x, y, addWidth, 20.0f};
    return layout;
}

juce::String PresetMetaPlate::tagSuggestion (const juce::String& typed, const juce::StringArray& knownTags,
                                             const juce::StringArray& chosen)
{
    // Only the typed text is lowercased. Known tags are matched as they are and case-sensitively,
    // in `knownTags` order, skipping an exact match and tags already chosen.
    const auto t = typed.trim().toLowerCase();
    if (t.isEmpty())
        return {};
    for (const auto& known : knownTags)
        if (known.startsWith (t) && known != t && !chosen.contains (known))
            return known;
    return {};
}

juce::StringArray PresetMetaPlate::parseTagInput (const juce::String& text) const
{
    // An `options.tagParser` replaces `splitTags` for typed text and for the starting tags alike.
    return options.tagParser ? options.tagParser (text) : splitTags (text);
}

PresetMetaPlate::ChipLayout PresetMetaPlate::chipLayout() const
{
    return chipLayout (tags, tagInputOpen, plateOrigin().toFloat());
}

juce::String PresetMetaPlate::tagSuggestion() const
{
    return tagSuggestion (tagInput.getText(), options.knownTags, tags);
}

juce::Point<int> PresetMetaPlate::plateOrigin() const
{
    // The panel is centred and rounded to whole pixels: an 800×600 plate gives (160, 152).
    return {juce::roundToInt ((float) getWidth() / 2.0f - plateWidth / 2.0f),
            juce::roundToInt ((float) getHeight() / 2.0f - plateHeight / 2.0f)};
}

//==============================================================================
PresetMetaPlate* PresetMetaPlate::show (juce::Component& parentComponent, const juce::String& title, bool saveAs,
                                        Values values, Options options, SaveCallback onSave, float scale)
{
    // The snapshot is taken before the plate is added, so it shows only the parent. The plate is
    // owned by no one and deletes itself.
    auto* plate = new PresetMetaPlate (blurredSnapshot (parentComponent), title, saveAs, std::move (values),
                                       std::move (options), std::move (onSave));
    plate->parent = &parentComponent;

    // The bounds are divided by `scale` and then scaled back by the transform, so a 1000‑wide
    // parent at scale 1.25 gets an 800‑wide plate that covers it exactly.
    plate->setBounds (0, 0, juce::roundToInt ((float) parentComponent.getWidth() / scale),
                      juce::roundToInt ((float) parentComponent.getHeight() / scale));
    plate->setTransform (juce::AffineTransform::scale (scale));

    plate->setVisible (true);
    parentComponent.addAndMakeVisible (plate);
    // Listening lets `componentBeingDeleted` take the plate down with the parent.
    parentComponent.addComponentListener (plate);
    plate->toFront (plate->isShowing());

    // In save-as mode the name is selected so typing replaces it.
    if (saveAs)
        plate->nameBox.selectAll();
    if (plate->isShowing())
        plate->openingBox().grabKeyboardFocus();
    return plate;
}

PresetMetaPlate::PresetMetaPlate (juce::Image blurred, const juce::String& titleText, bool saveAsMode, Values values,
                                  Options opts, SaveCallback saveCallback)
    : backdrop (std::move (blurred))
    , title (titleText)
    , saveAs (saveAsMode)
    , options (std::move (opts))
    , onSave (std::move (saveCallback))
{
    // Guarantees at least one category, so `categoryIndex` always indexes a real entry.
    if (options.categories.isEmpty())
        options.categories.add ("User");

    setWantsKeyboardFocus (true);

    // When not saving as, the name is dimmed, read-only and has no caret.
    styleBox (nameBox, valueFont(), saveAs ? palette::window.colour() : palette::window.withAlpha ((std::uint8_t) 140),
              10);
    nameBox.setText (values.name, false);
    nameBox.setReadOnly (!saveAs);
    nameBox.setCaretVisible (saveAs);

    styleBox (descriptionBox, font (regular, 13.0f, 0.0f), palette::outline, 10);
    descriptionBox.setTextToShowWhenEmpty ("One line, optional", palette::inkSoft.withAlpha ((std::uint8_t) 0x99));
    descriptionBox.setText (values.description, false);

    styleBox (tagInput, chipFont(), palette::outline, 6);
    tagInput.setTextToShowWhenEmpty ("tag", palette::inkSoft.withAlpha ((std::uint8_t) 0x99));
    tagInput.setInputRestrictions (maxTagLength);

    addAndMakeVisible (nameBox);
    addAndMakeVisible (descriptionBox);
    // Added hidden. `openTagInput` shows it.
    addChildComponent (tagInput);

    // The starting tags go through the same parser as typed text, so they are normalised alike.
    // Joining with commas means a starting tag that contains a comma is split in two.
    tags = parseTagInput (values.tags.joinIntoString (","));
    // An unknown category gives indexOf −1, which becomes the first entry.
    categoryIndex = juce::jmax (0, options.categories.indexOf (values.category));

    for (auto* box : {&nameBox, &descriptionBox, &tagInput})
        box->addListener (this);
}

PresetMetaPlate::~PresetMetaPlate()
{
    // The parent may already be gone, in which case its pointer is null and there is nothing to
    // unregister.
    if (auto* p = parent.getComponent())
        p->removeComponentListener (this);
    for (auto* box : {&nameBox, &descriptionBox, &tagInput})
        box->removeListener (this);
}

//==============================================================================
juce::Rectangle<float> PresetMetaPlate::saveButtonBounds() const
{
    const auto o = plateOrigin().toFloat();
    const float s = std::ceil (textWidth (buttonFont(), "SAVE")) + 28.0f;
    // The button's right edge sits at x+446, level with the right edges of the tags and
    // description wells (34+412).
    return {o.x + 446.0f - s, o.y + 248.0f, s, 26.0f};
}

juce::Rectangle<float> PresetMetaPlate::cancelButtonBounds() const
{
    const auto save = saveButtonBounds();
    const float c = std::ceil (textWidth (buttonFont(), "CANCEL")) + 28.0f;
    // Cancel sits 8 px to the left of Save, on the same row.
    return {save.getX() - c - 8.0f, save.getY(), c, 26.0f};
}

juce::Rectangle<float> PresetMetaPlate::categoryWellBounds() const
{
    const auto o = plateOrigin().toFloat();
    return {o.x + 298.0f, o.y + 81.0f, 148.0f, 30.0f};
}

juce::Rectangle<float> PresetMetaPlate::tagsWellBounds() const
{
    const auto o = plateOrigin().toFloat();
    return {o.x + 34.0f, o.y + 139.0f, 412.0f, 30.0f};
}

void PresetMetaPlate::resized()
{
    const auto o = plateOrigin();
    nameBox.setBounds (o.x + 35, o.y + 82, 248, 28);
    descriptionBox.setBounds (o.x + 35, o.y + 198, 410, 28);
    layoutTagRow();
}

void PresetMetaPlate::layoutTagRow()
{
    // The input must follow the add box, which moves with every tag change and changes width when
    // the input opens or closes, so this is called after each such change.
    const auto add = chipLayout().add;
    tagInput.setBounds (juce::roundToInt (add.getX()), juce::roundToInt (add.getY()), juce::roundToInt (add.getWidth()),
                        juce::roundToInt (add.getHeight()));
}

//==============================================================================
void PresetMetaPlate::trySave()
{
    if (closed)
        return;

    const auto values = collectValues();
    // A save-as with a blank (trimmed) name does not save. It returns the focus to the name box.
    if (saveAs && values.name.isEmpty())
    {
        nameBox.grabKeyboardFocus();
        return;
    }

    // Marked closed while the callback runs, so a save it triggers (a nested loop, a key) cannot
    // call it a second time. The callback may delete the plate's parent, and with it the plate.
    closed = true;
    juce::Component::SafePointer<PresetMetaPlate> self (this);
    if (onSave)
        onSave (values);
    // If the callback deleted the plate, no member may be touched.
    if (self == nullptr)
        return;
    // Cleared again because `close` does nothing while `closed` is set.
    closed = false;
    close();
}

PresetMetaPlate::Values PresetMetaPlate::collectValues() const
{
    Values values;
    values.name = nameBox.getText().trim();
    // Clamped, so the lookup stays in range.
    values.category = options.categories[juce::jlimit (0, options.categories.size() - 1, categoryIndex)];
    values.tags = tags;
    // Text still in the tag input is saved as tags too, without being committed to chips.
    if (tagInput.getText().trim().isNotEmpty())
        for (const auto& tag : parseTagInput (tagInput.getText()))
            if (!values.tags.contains (tag))
                values.tags.add (tag);
    values.description = descriptionBox.getText().trim();
    return values;
}

void PresetMetaPlate::close()
{
    if (closed)
        return;
    // Hiding at once and deleting on a later message lets handlers still on the stack, such as
    // `mouseDown`, return through a live object. The guard makes repeat calls harmless.
    closed = true;
    setVisible (false);

    juce::Component::SafePointer<PresetMetaPlate> self (this);
    // If the parent's deletion already took the plate, the pointer is null and nothing is deleted.
    juce::MessageManager::callAsync ([self] { delete self.getComponent(); });
}

void PresetMetaPlate::showCategoryMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // Menu ids are index+1, because a result of 0 means the menu was dismissed.
    for (int i = 0; i < options.categories.size(); ++i)
        menu.addItem (i + 1, options.categories[i], true, i == categoryIndex);

    const auto target = localAreaToGlobal (categoryWellBounds().getSmallestIntegerContainer());
    juce::Component::SafePointer<PresetMetaPlate> self (this);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withParentComponent (this).withTargetScreenArea (target).withMinimumWidth (148),
        [self] (int result)
        {
            // Skips the result if the plate died while the menu was open or the menu was
            // dismissed.
            if (self == nullptr || result <= 0)
                return;
            self->categoryIndex = juce::jlimit (0, self->options.categories.size() - 1, result - 1);
            self->repaint();
        });
}

//==============================================================================
void PresetMetaPlate::openTagInput()
{
    tagInputOpen = true;
    // Laid out before it is shown, so the input appears at the open width of 120.
    layoutTagRow();
    tagInput.setVisible (true);
    tagInput.grabKeyboardFocus();
    repaint();
}

void PresetMetaPlate::commitTagInput()
{
    // Each parsed piece is parsed again and every tag not yet chosen is appended in order. The
    // input is then cleared and the row is laid out again.
    for (const auto& piece : parseTagInput (tagInput.getText()))
        for (const auto& tag : parseTagInput (piece))
            if (!tags.contains (tag))
                tags.add (tag);
    layoutTagRow();
    repaint();

    tagInput.clear();
    tagInput.repaint();
    layoutTagRow();
    repaint();
}

void PresetMetaPlate::acceptSuggestion()
{
    const auto suggestion = tagSuggestion();
    if (suggestion.isEmpty())
        return;
    // Putting the suggestion in the box and committing turns it into a chip.
    tagInput.setText (suggestion, false);
    commitTagInput();
}

void PresetMetaPlate::removeTag (int index)
{
    if (!juce::isPositiveAndBelow (index, tags.size()))
        return;
    tags.remove (index);
    // Removing a chip shifts the indices after it, so a 10+i hover code could point at the wrong
    // chip. The code is reset.
    hover = 0;
    layoutTagRow();
    repaint();
}

//==============================================================================
void PresetMetaPlate::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Checked in a fixed order: Save, Cancel, category, then the add box or a shown chip. Hidden
    // tags are never hit.
    int now = 0;
    if (saveButtonBounds().contains (p))
        now = 1;
    else if (cancelButtonBounds().contains (p))
        now = 2;
    else if (categoryWellBounds().contains (p))
        now = 4;
    else
    {
        const auto layout = chipLayout();
        // The add box counts as hovered only while closed. When open it holds the input.
        if (!tagInputOpen && layout.add.contains (p))
            now = 3;
        else
            for (int i = 0; i < layout.shown; ++i)
                if (layout.chips[i].contains (p))
                    now = 10 + i;
    }

    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void PresetMetaPlate::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // The same priority as `mouseMove`. A click on a chip removes that tag.
    if (saveButtonBounds().contains (p))
        return trySave();
    if (cancelButtonBounds().contains (p))
        return close();
    if (categoryWellBounds().contains (p))
        return showCategoryMenu();

    const auto layout = chipLayout();
    for (int i = 0; i < layout.shown; ++i)
        if (layout.chips[i].contains (p))
            return removeTag (i);

    if (tagInputOpen)
    {
        const auto add = layout.add;
        // The strip to the right of the open input, within its height, is where `paintTagRow`
        // draws the suggestion.
        const bool onHintLine = p.y >= add.getY() && p.y <= add.getBottom() && p.x > add.getRight();
        if (onHintLine && tagSuggestion().isNotEmpty())
        {
            acceptSuggestion();
            // The click took the focus to the plate; committing keeps the input open and focused.
            tagInput.grabKeyboardFocus();
        }
        // With the input open, any other click in this area does nothing.
        return;
    }

    // When the input is closed, a click anywhere in the tags well opens it, not only on the add
    // box.
    if (layout.add.contains (p) || tagsWellBounds().contains (p))
        openTagInput();
}

bool PresetMetaPlate::keyPressed (const juce::KeyPress& key)
{
    // Return saves, Escape closes and Tab takes the suggestion while the input is open.
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
        trySave();
    else if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        close();
    else if (key == juce::KeyPress (juce::KeyPress::tabKey) && tagInputOpen)
        acceptSuggestion();
    // Every key is reported as handled, so none reaches the parent.
    return true;
}

//==============================================================================
void PresetMetaPlate::textEditorTextChanged (juce::TextEditor& editor)
{
    // A comma in the tag input commits what comes before it.
    if (&editor == &tagInput && tagInput.getText().containsChar (','))
        commitTagsBeforeLastComma();
    repaint();
}

void PresetMetaPlate::commitTagsBeforeLastComma()
{
    // The box reports typed text a few messages late: a quick typist (or a busy host) may have typed
    // on past the comma by then, and that text is the start of the next tag, not a tag of its own.
    const auto text = tagInput.getText();
    // "warm,ba" commits "warm" and leaves "ba" in the box with the caret at its end. With nothing
    // after the comma the box stays empty.
    const auto nextTag = text.fromLastOccurrenceOf (",", false, false);
    tagInput.setText (text.upToLastOccurrenceOf (",", false, false), false);
    commitTagInput();

    if (nextTag.isNotEmpty())
    {
        tagInput.setText (nextTag, false);
        tagInput.moveCaretToEnd();
    }
}

void PresetMetaPlate::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return in a non-empty tag input commits. An empty tag input or any other box saves instead.
    if (&editor == &tagInput && tagInput.getText().trim().isNotEmpty())
        commitTagInput();
    else
        trySave();
}

void PresetMetaPlate::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // The first Escape clears pending tag text. Escape on an empty tag input or in another box
    // closes the plate.
    if (&editor == &tagInput && tagInput.getText().isNotEmpty())
    {
        tagInput.clear();
        repaint();
    }
    else
    {
        close();
    }
}

void PresetMetaPlate::textEditorFocusLost (juce::TextEditor& editor)
{
    // The loss arrives a turn late: the input may have the focus back by now (a click on the hint).
    if (&editor != &tagInput || closed || tagInput.hasKeyboardFocus (true) || !tagInputOpen)
        return;

    // Leaving the input keeps its pending text as chips, then collapses the input back to the add
    // box.
    if (tagInput.getText().trim().isNotEmpty())
        commitTagInput();
    tagInputOpen = false;
    tagInput.setVisible (false);
    layoutTagRow();
    repaint();
}

void PresetMetaPlate::componentBeingDeleted (juce::Component& component)
{
    // Unregistered and nulled so the destructor does not touch the dying parent. Deletion is
    // immediate, and nothing may follow it.
    component.removeComponentListener (this);
    parent = nullptr;
    delete this;
}

//==============================================================================
void PresetMetaPlate::paint (juce::Graphics& g)
{
    const auto whole = getLocalBounds().toFloat();
    // The half-size blur is stretched back over the whole plate, then dimmed with 35% black.
    if (backdrop.isValid())
        g.drawImage (backdrop, whole, juce::RectanglePlacement::stretchToFit);
    g.fillAll (juce::Colours::black.withAlpha (0.35f));

    const auto o = plateOrigin().toFloat();
    paintPlate (g, {o.x, o.y, plateWidth, plateHeight});

    drawTextAnchored (g, title.toUpperCase(), o.x + 34.0f, o.y + 24.0f, 18.0f, 0, titleFont(), palette::window);
    const juce::Rectangle<float> rule (o.x + 34.0f, o.y + 50.0f, 412.0f, 1.0f);
    // Transparent at both ends and tinted only toward the middle.
    juce::ColourGradient ruleFill (juce::Colours::white.withAlpha (0.0f), rule.getX(), rule.getY(),
                                   juce::Colours::white.withAlpha (0.0f), rule.getRight(), rule.getY(), false);
    ruleFill.addColour (0.5, palette::window.withAlpha (0.22f));
    g.setGradientFill (ruleFill);
    g.fillRect (rule);

    paintLabel (g, "NAME", o.x + 34.0f, o.y + 64.0f);
    paintLabel (g, "CATEGORY", o.x + 298.0f, o.y + 64.0f);
    paintLabel (g, "TAGS", o.x + 34.0f, o.y + 122.0f);
    paintLabel (g, "DESCRIPTION", o.x + 34.0f, o.y + 180.0f);

    // The name well shows a focus ring only in save-as mode. The category well lights on hover,
    // because it opens a menu rather than taking focus.
    paintWell (g, {o.x + 34.0f, o.y + 81.0f, 250.0f, 30.0f}, saveAs && nameBox.hasKeyboardFocus (true));
    const auto category = categoryWellBounds();
    paintWell (g, category, hover == 4);
    paintWell (g, tagsWellBounds(), tagInput.hasKeyboardFocus (true));
    paintWell (g, {o.x + 34.0f, o.y + 197.0f, 412.0f, 30.0f}, descriptionBox.hasKeyboardFocus (true));

    // `categoryIndex` stays in range: the constructor and the menu callback keep it within the
    // categories, which are never empty.
    drawTextAnchored (g, options.categories[categoryIndex], category.getX() + 10.0f, category.getY(),
                      category.getHeight(), 0, valueFont(), palette::window);
    drawTextAnchored (g, juce::String::fromUTF8 ("\xe2\x96\xbe"), category.getRight() - 12.0f, category.getY(),
                      category.getHeight(), 1, font (regular, 13.0f, 0.0f), palette::brass);

    paintTagRow (g);

    paintButton (g, cancelButtonBounds(), "CANCEL", hover == 2, false);
    paintButton (g, saveButtonBounds(), "SAVE", hover == 1, true);
}

void PresetMetaPlate::paintPlate (juce::Graphics& g, juce::Rectangle<float> box)
{
    juce::Path shape;
    shape.addRoundedRectangle (box, 10.0f);
    dropShadow (g, shape, juce::Colours::black.withAlpha (0.45f), 0.0f, 18.0f, 40.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        // The backdrop is drawn again inside the panel's shape, under a silver fill of 92–94%
        // opacity that lets it show faintly through.
        g.reduceClipRegion (shape);
        if (backdrop.isValid())
            g.drawImage (backdrop, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

        g.setGradientFill ({palette::silver.withAlpha (0.92f), box.getX(), box.getY(),
                            palette::silver.darker (0.06f).withAlpha (0.94f), box.getX(), box.getBottom(), false});
        g.fillRect (box);

        g.setGradientFill ({juce::Colours::white.withAlpha (0.1f), box.getX(), box.getY(),
                            juce::Colours::white.withAlpha (0.0f), box.getX() + 62.016f, box.getY() + 105.7312f,
                            false});
        g.fillRect (box);

        g.setColour (juce::Colours::black.withAlpha (0.012f));
        // Faint vertical hairlines every 3 px across the panel.
        for (float x = box.getX(); x < box.getRight(); x += 3.0f)
            g.fillRect (x, box.getY(), 1.0f, box.getHeight());
    }

    innerShadow (g, shape, juce::Colours::white.withAlpha (0.28f), 0.0f, 1.0f, 0.0f);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    // The inner highlight and outer dark edge are sized from the panel, 480×296 less 3 and less 1.
    g.drawRoundedRectangle (box.getX() + 1.5f, box.getY() + 1.5f, 477.0f, 293.0f, 9.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, 479.0f, 295.0f, 10.0f, 1.0f);

    // One screw 17 px in from each corner.
    for (auto [dx, dy] : {std::pair{17.0f, 17.0f}, {463.0f, 17.0f}, {17.0f, 279.0f}, {463.0f, 279.0f}})
        paintScrew (g, box.getX() + dx, box.getY() + dy);
}

void PresetMetaPlate::paintTagRow (juce::Graphics& g)
{
    // The same layout the mouse handlers use, so the drawn chips match their hit areas.
    const auto layout = chipLayout();

    for (int i = 0; i < layout.shown; ++i)
    {
        const auto r = layout.chips[i];
        const bool hovered = hover == 10 + i;
        g.setColour (palette::window.withAlpha ((std::uint8_t) 0x14));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (palette::window.withAlpha (hovered ? 0.3f : 0.16f));
        g.drawRoundedRectangle (outlineBox (r), 4.0f, 1.0f);

        const auto text = tags[i].toUpperCase();
        g.setFont (chipFont());
        g.setColour (palette::outline);
        g.drawText (text, nonNegative ({r.getX() + 8.0f, r.getY(), textWidth (chipFont(), text) + 4.0f, r.getHeight()}),
                    juce::Justification::centredLeft, false);
        drawTextAnchored (g, juce::String::fromUTF8 ("\xc3\x97"), r.getRight() - 9.0f, r.getY(), r.getHeight(), 1,
                          font (regular, 12.0f, 0.0f), hovered ? palette::brass.colour() : palette::inkSoft.colour());
    }

    if (layout.hasOverflow)
    {
        const auto r = layout.overflow;
        // The count of tags left out: 7 tags with 4 shown draws "+3".
        drawTextAnchored (g, "+" + juce::String (tags.size() - layout.shown), r.getCentreX(), r.getY(), r.getHeight(),
                          1, chipFont(), palette::inkSoft);
    }

    const auto r = layout.add;
    if (tagInputOpen)
    {
        g.setColour (palette::window.withAlpha ((std::uint8_t) 0x14));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (palette::accent.withAlpha ((std::uint8_t) 0x73));
        g.drawRoundedRectangle (outlineBox (r), 4.0f, 1.0f);

        // Drawn 8 px to the right of the input, in the strip where `mouseDown` accepts a click on
        // the suggestion.
        const auto suggestion = tagSuggestion();
        if (suggestion.isNotEmpty())
            drawTextAnchored (g, juce::String::fromUTF8 ("\xe2\x87\xa5 ") + suggestion.toUpperCase(),
                              r.getRight() + 8.0f, r.getY(), r.getHeight(), 0, chipFont(), palette::inkSoft);
    }
    else
    {
        juce::Path outline;
        outline.addRoundedRectangle (outlineBox (r), 4.0f);
        // While closed, the add box is a dashed outline with the add-tag text, brighter when
        // hovered.
        juce::Path dashed;
        const float dashes[] = {3.0f, 2.0f};
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (palette::window.withAlpha (hover == 3 ? 0.45f : 0.28f));
        g.fillPath (dashed);

        drawTextAnchored (g, addTagText, r.getCentreX(), r.getY(), r.getHeight(), 1, chipFont(),
                          hover == 3 ? palette::outline.colour() : palette::inkSoft.colour());
    }
}
} // namespace halvik
