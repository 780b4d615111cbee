/*
 * Looks up an embedded SVG by its original file name, decodes the bytes as UTF-8, parses them as
 * XML and builds a drawable from the parsed document.
 */
#include "kit/EmbeddedSvg.h"

#include "BinaryData.h"

namespace halvik
{
std::unique_ptr<juce::Drawable> loadEmbeddedSvg (const juce::String& fileName)
{
    // Every entry of that file name is tried in order until one parses.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        if (juce::String (juce::CharPointer_UTF8 (BinaryData::getNamedResourceOriginalFilename (name))) != fileName)
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        // Missing or empty data becomes an empty string, which fails to parse, so the loop moves
        // on to the next entry of that name.
        const auto text = (data != nullptr && size > 0) ? juce::String::fromUTF8 (data, size) : juce::String();

        if (auto xml = juce::XmlDocument::parse (text))
            return juce::Drawable::createFromSVG (*xml);
    }
    return nullptr;
}
} // namespace halvik
