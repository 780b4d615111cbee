#include "platform/PresetFile.h"

#include "platform/Log.h"
#include "platform/PresetValues.h"
#include "platform/SafeFileText.h"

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

    // The framework's reader overflows an int on a long exponent ("1e99999999999"). Any exponent of
    // more than six significant digits means infinity or zero, as six nines do, so it is cut to that.
    double numberValue (const juce::String& text)
    {
        const auto e = text.indexOfAnyOf ("eE");

        if (e < 0)
            return text.getDoubleValue();

        auto digitsStart = e + 1;

        if (text[digitsStart] == '+' || text[digitsStart] == '-')
            ++digitsStart;

        auto significantStart = digitsStart;

        while (text[significantStart] == '0')
            ++significantStart;

        auto digitsEnd = significantStart;

        while (juce::CharacterFunctions::isDigit (text[digitsEnd]))
            ++digitsEnd;

        if (digitsEnd - significantStart <= 6)
            return text.getDoubleValue();

        return (text.substring (0, digitsStart) + "999999" + text.substring (digitsEnd)).getDoubleValue();
    }

    // A document type declaration is the only way for a document to pull in entities (files,
    // devices, or exponentially growing text); preset files never have one.
    bool declaresDocumentType (const juce::String& text)
    {
        return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY");
    }

    // The framework's parser descends one call per nested element, so a small file of nothing but
    // opening tags would exhaust the stack of the host's thread. A preset file holds one element;
    // any text with more element starts than this is not a preset file.
    constexpr int maxElementStarts = 1000;

    bool hasTooManyElements (const juce::String& text)
    {
        int starts = 0;

        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            if (p.getAndAdvance() != '<')
                continue;

            const auto next = *p;

            if ((juce::CharacterFunctions::isLetter (next) || next == '_' || next == ':' || next > 127) &&
                ++starts > maxElementStarts)
                return true;
        }

        return false;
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

juce::Result write (const juce::File& file, const PresetRecord& record)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name");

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
    if (declaresDocumentType (text) || hasProcessingInstructionAfterStart (text) || hasTooManyElements (text) ||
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

    for (int i = 0; i < root->getNumAttributes(); ++i)
    {
        const auto name = root->getAttributeName (i);

        if (isMetaKey (name))
            continue;

        const auto value = root->getAttributeValue (i).trim();

        if (isNumberText (value))
            record.values.set (juce::Identifier (name), numberValue (value));
    }

    return record;
}

std::optional<PresetRecord> read (const juce::File& file)
{
    const auto text = readRegularFileText (file, maxPresetFileBytes);

    if (!text.has_value())
        return std::nullopt;

    return parse (*text, file.getFileNameWithoutExtension());
}

} // namespace keldor::presets
