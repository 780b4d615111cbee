#include "platform/SettingsFile.h"

#include "platform/SafeFileText.h"
#include "platform/XmlReader.h"

namespace halvik::settings
{
namespace
{
    // The framework's tag and attribute names, so that files of either writer read alike.
    constexpr const char* rootTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    const juce::Identifier nameAttribute{"name"};
    const juce::Identifier valueAttribute{"val"};

    /** The value as the framework's reader takes it: a child element as one line of XML,
        otherwise the attribute's text. */
    juce::String valueOf (const juce::XmlElement& element)
    {
        if (const auto* child = element.getFirstChildElement())
            return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        return element.getStringAttribute (valueAttribute);
    }
} // namespace

StoredValues readStoredValues (const juce::File& file)
{
    StoredValues result;

    if (!file.exists())
        return result;

    result.found = StoredValues::Found::unreadable;
    const auto text = keldor::readRegularFileText (file, maxFileBytes);

    if (!text.has_value())
        return result;

    const auto root = keldor::readXml (*text, xmlLimits);

    // Compared without hasTagName, which treats a difference in letter case as a programming error.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase (rootTag))
        return result;

    for (const auto* element : root->getChildIterator())
    {
        if (!element->getTagName().equalsIgnoreCase (valueTag))
            continue;

        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isNotEmpty())
            result.values[name] = valueOf (*element);
    }

    result.found = StoredValues::Found::values;
    return result;
}

juce::Result writeStoredValues (const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement root (rootTag);

    // Prepended from the last, because appending walks the whole list of children each time.
    for (int i = values.size(); --i >= 0;)
    {
        auto* element = new juce::XmlElement (valueTag);
        // A character no XML text can carry would make the whole file unreadable.
        element->setAttribute (nameAttribute, keldor::withXmlCharactersOnly (values.getAllKeys()[i]));
        element->setAttribute (valueAttribute, keldor::withXmlCharactersOnly (values.getAllValues()[i]));
        root.prependChildElement (element);
    }

    // Never more than the reader takes: the next read would find the file unreadable.
    const auto text = root.toString();

    if ((juce::int64) text.getNumBytesAsUTF8() > maxFileBytes)
        return juce::Result::fail ("it would be larger than a settings file can be");

    return keldor::replaceFileText (file, text);
}

juce::File damagedCopyOf (const juce::File& file, int number)
{
    const auto stem = file.getFileNameWithoutExtension() + ".damaged";
    const auto numbered = number > 1 ? stem + "." + juce::String (number) : stem;
    return file.getSiblingFile (numbered + file.getFileExtension());
}

} // namespace halvik::settings
