#include "platform/PresetFile.h"

#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/PresetValues.h"
#include "platform/SafeFileText.h"
#include "platform/XmlWorkload.h"

#include <utility>
#include <vector>

namespace keldor::presets
{

namespace
{
    namespace attr
    {
        const juce::Identifier name{"presetName"};
        const juce::Identifier category{"presetCategory"};
        const juce::Identifier tags{"presetTags"};
        const juce::Identifier description{"presetDescription"};
    } // namespace attr

    const juce::String defaultCategory{"User"};

    juce::String categoryOrDefault (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.isEmpty() ? defaultCategory : trimmed;
    }

    bool isNumberText (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
    }

    // A document type declaration is the only way for a document to pull in entities (files,
    // devices, or exponentially growing text); preset files never have one.
    bool declaresDocumentType (const juce::String& text)
    {
        return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY");
    }

    // A preset file holds one element with a few dozen short attributes. The framework's parser
    // descends one call per nested element, so a small file of nothing but opening tags would
    // exhaust the stack of the host's thread; and its work grows with the square of the number of
    // attributes and of the pieces of a value. Any text that asks more of it is not a preset file.
    constexpr int maxElementStarts = 1000;

    bool asksTooMuchOfTheParser (const juce::String& text)
    {
        const auto work = measureXmlWorkload (text);
        return work.elements > maxElementStarts || work.attributes > maxPresetAttributes ||
               work.valueCopies > maxXmlValueCopies;
    }

    // The element's attributes in document order, taken out of it in one pass: the framework
    // reaches the n-th attribute only by walking from the first, so reading them by index would cost
    // the square of their number. The first attribute is always the one to take.
    std::vector<std::pair<juce::String, juce::String>> takeAttributes (juce::XmlElement& element)
    {
        std::vector<std::pair<juce::String, juce::String>> result ((size_t) element.getNumAttributes());

        for (auto& [name, value] : result)
        {
            name = element.getAttributeName (0);
            value = element.getAttributeValue (0);
            element.removeAttribute (juce::Identifier (name));
        }

        return result;
    }

    // The framework's parser loops forever on a processing instruction followed by text inside an
    // element ("<a><?x?>b</a>"). A preset file holds at most the XML declaration at its start.
    bool hasProcessingInstructionAfterStart (const juce::String& text)
    {
        auto rest = text.trimStart();

        if (rest.startsWith ("<?"))
            rest = rest.fromFirstOccurrenceOf ("?>", false, false);

        return rest.contains ("<?");
    }
} // namespace

bool isMetaKey (const juce::String& name)
{
    return name == attr::name.toString() || name == attr::category.toString() || name == attr::tags.toString() ||
           name == attr::description.toString();
}

juce::StringArray parseTags (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",;", "\"");

    juce::StringArray tags;

    for (const auto& token : tokens)
    {
        const auto tag = token.trim().trimCharactersAtStart ("#").trim().toLowerCase();

        if (tag.isNotEmpty() && !tags.contains (tag))
            tags.add (tag);
    }

    return tags;
}

juce::String presetStem (const juce::File& file)
{
    // The framework takes a name that starts with its only '.' for a stem without an extension.
    return file.getFileName() == presetExtension ? juce::String() : file.getFileNameWithoutExtension();
}

juce::Result write (const juce::File& file, const PresetRecord& record)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name");
    if (presetStem (file).isEmpty())
        return juce::Result::fail ("a file named only by its extension is no preset");

    juce::XmlElement root (presetRootTag);

    for (const auto& value : record.values)
    {
        const auto id = value.name.toString();

        // A name read from a lenient file may not be a legal attribute name: it is not written.
        if (isSessionSetting (id) || isMetaKey (id) || !juce::XmlElement::isValidXmlName (id))
            continue;

        root.setAttribute (value.name, static_cast<double> (value.value));
    }

    root.setAttribute (attr::name, record.name.trim());
    root.setAttribute (attr::category, categoryOrDefault (record.meta.category));
    root.setAttribute (attr::tags, record.meta.tags.joinIntoString (", "));
    root.setAttribute (attr::description, record.meta.description.trim());

    const auto result = replaceFileText (file, root.toString (juce::XmlElement::TextFormat()));

    if (result.failed())
        halvik::log::write (
            "Preset file could not be written: " + halvik::log::abbreviatePath (file.getFullPathName()) + " (" +
            result.getErrorMessage() + ")");

    return result;
}

std::optional<PresetRecord> parse (const juce::String& text, const juce::String& nameFromFile)
{
    if (declaresDocumentType (text) || hasProcessingInstructionAfterStart (text) || asksTooMuchOfTheParser (text) ||
        hasUnterminatedReference (text))
        return std::nullopt;

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement (false);

    // Compared without hasTagName, which treats a difference in letter case as a programming error.
    if (root == nullptr || document.getLastParseError().isNotEmpty() ||
        !root->getTagName().equalsIgnoreCase (presetRootTag))
        return std::nullopt;

    PresetRecord record;
    record.name = root->hasAttribute (attr::name) ? root->getStringAttribute (attr::name) : nameFromFile;
    record.meta.category = categoryOrDefault (root->getStringAttribute (attr::category, defaultCategory));
    record.meta.tags = parseTags (root->getStringAttribute (attr::tags));
    record.meta.description = root->getStringAttribute (attr::description).trim();

    for (const auto& [name, attributeText] : takeAttributes (*root))
    {
        const auto value = attributeText.trim();

        if (!isMetaKey (name) && isNumberText (value))
            record.values.set (juce::Identifier (name), numberFromText (value));
    }

    return record;
}

std::optional<PresetRecord> read (const juce::File& file)
{
    const auto stem = presetStem (file);
    const auto text = stem.isEmpty() ? std::nullopt : readRegularFileText (file, maxPresetFileBytes);

    if (!text.has_value())
        return std::nullopt;

    return parse (*text, stem);
}

} // namespace keldor::presets
