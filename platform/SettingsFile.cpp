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

    /** The value as the framework's reader takes it: its first child (an element as one line of
        XML), otherwise the attribute's text. */
    juce::String valueOf (const keldor::XmlNode& element)
    {
        if (!element.children.empty())
            return element.children.front().toString();

        for (const auto& [name, value] : element.attributes)
            if (name == valueAttribute.toString())
                return value;
        return {};
    }

    juce::String nameOf (const keldor::XmlNode& element)
    {
        for (const auto& [name, value] : element.attributes)
            if (name == nameAttribute.toString())
                return value;
        return {};
    }

    int linesOf (const juce::String& value)
    {
        int lines = 1;
        for (auto p = value.getCharPointer(); !p.isEmpty(); ++p)
            lines += *p == '\n' ? 1 : 0;
        return lines;
    }

    /** The file's text as the writer makes it of these values, or why the reader would not read
        such a file: the writer never writes one, and the reader refuses a file it could not
        write again. */
    struct StoredText
    {
        juce::String text, failure;
    };

    StoredText storedText (const juce::StringArray& keys, const juce::StringArray& values)
    {
        if (keys.size() > maxKeys)
            return {{}, "it would hold more keys than a settings file can"};

        for (const auto& value : values)
            if ((juce::int64) value.getNumBytesAsUTF8() > maxValueBytes || linesOf (value) > maxListEntries)
                return {{}, "a value would be longer than a settings file can hold"};

        juce::XmlElement root (rootTag);

        // Prepended from the last, because appending walks the whole list of children each time.
        for (int i = keys.size(); --i >= 0;)
        {
            auto* element = new juce::XmlElement (valueTag);
            // A character no XML text can carry would make the whole file unreadable.
            element->setAttribute (nameAttribute, keldor::withXmlCharactersOnly (keys[i]));
            element->setAttribute (valueAttribute, keldor::withXmlCharactersOnly (values[i]));
            root.prependChildElement (element);
        }

        auto text = root.toString();
        if ((juce::int64) text.getNumBytesAsUTF8() > maxFileBytes)
            return {{}, "it would be larger than a settings file can be"};

        return {std::move (text), {}};
    }

    bool canBeWrittenAgain (const std::map<juce::String, juce::String>& values)
    {
        juce::StringArray keys, texts;
        keys.ensureStorageAllocated ((int) values.size());
        texts.ensureStorageAllocated ((int) values.size());
        for (const auto& [key, value] : values)
        {
            keys.add (key);
            texts.add (value);
        }
        return storedText (keys, texts).failure.isEmpty();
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

    const auto root = keldor::readXmlNodes (*text, xmlLimits);

    if (root.isText() || !root.name.equalsIgnoreCase (rootTag))
        return result;

    int keys = 0;
    std::map<juce::String, juce::String> values;

    for (const auto& element : root.children)
    {
        if (element.isText() || !element.name.equalsIgnoreCase (valueTag))
            continue;

        if (++keys > maxKeys)
            return result;

        if (const auto name = nameOf (element); name.isNotEmpty())
            values[name] = valueOf (element);
    }

    if (!canBeWrittenAgain (values))
        return result;

    result.values = std::move (values);
    result.found = StoredValues::Found::values;
    return result;
}

juce::Result writeStoredValues (const juce::File& file, const juce::StringPairArray& values)
{
    // Never what the reader refuses: the next read would find the file unreadable.
    const auto stored = storedText (values.getAllKeys(), values.getAllValues());

    if (stored.failure.isNotEmpty())
        return juce::Result::fail (stored.failure);

    return keldor::replaceFileText (file, stored.text);
}

juce::File damagedCopyOf (const juce::File& file, int number)
{
    const auto stem = file.getFileNameWithoutExtension() + ".damaged";
    const auto numbered = number > 1 ? stem + "." + juce::String (number) : stem;
    return file.getSiblingFile (numbered + file.getFileExtension());
}

} // namespace halvik::settings
