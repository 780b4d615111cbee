#include "platform/PresetFile.h"

#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/PresetValues.h"
#include "platform/SafeFileText.h"
#include "platform/XmlReader.h"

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

    // A preset file holds one element with a few dozen short attributes; the names leave room for
    // the most attributes a preset may have, and the references for a long description of
    // characters the writer escaped one by one.
    constexpr XmlLimits xmlLimits{maxPresetFileBytes, 32, maxPresetAttributes + 1, maxPresetAttributes, 100000};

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

    // A character no XML text can carry would make the whole file unreadable.
    root.setAttribute (attr::name, withXmlCharactersOnly (record.name.trim()));
    root.setAttribute (attr::category, categoryOrDefault (withXmlCharactersOnly (record.meta.category)));
    root.setAttribute (attr::tags, withXmlCharactersOnly (record.meta.tags.joinIntoString (", ")));
    root.setAttribute (attr::description, withXmlCharactersOnly (record.meta.description).trim());

    const auto result = replaceFileText (file, root.toString (juce::XmlElement::TextFormat()));

    if (result.failed())
        halvik::log::write (
            "Preset file could not be written: " + halvik::log::abbreviatePath (file.getFullPathName()) + " (" +
            result.getErrorMessage() + ")");

    return result;
}

std::optional<PresetRecord> parse (const juce::String& text, const juce::String& nameFromFile)
{
    const auto root = readXml (text, xmlLimits);

    // Compared without hasTagName, which treats a difference in letter case as a programming error.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase (presetRootTag))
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
