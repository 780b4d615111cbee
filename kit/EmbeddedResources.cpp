/*
 * Finds compiled-in files by their original file name, with one linear search shared by the
 * BinaryData and FontData name lists. The first match in list order wins, and its data and size
 * come from the accessor's own getNamedResource.
 */
#include "kit/EmbeddedResources.h"

#include "BinaryData.h"
#include "FontData.h"

namespace halvik
{
namespace
{
    /** Walks a generated accessor's names in list order and compares each one's file name. */
    template <typename OriginalName, typename NamedResource>
    const char* findByFileName (const char* const* names, int count, OriginalName originalFilename,
                                NamedResource namedResource, const juce::String& fileName, int& size)
    {
        // Reset before the search so that a caller reading size after a null result sees 0.
        size = 0;
        for (int i = 0; i < count; ++i)
            if (juce::String (juce::CharPointer_UTF8 (originalFilename (names[i]))) == fileName)
                return namedResource (names[i], size);
        return nullptr;
    }
} // namespace

const char* findBinaryResource (const juce::String& fileName, int& size)
{
    return findByFileName (BinaryData::namedResourceList, BinaryData::namedResourceListSize,
                           BinaryData::getNamedResourceOriginalFilename, BinaryData::getNamedResource, fileName, size);
}

const char* findFontResource (const juce::String& fileName, int& size)
{
    return findByFileName (FontData::namedResourceList, FontData::namedResourceListSize,
                           FontData::getNamedResourceOriginalFilename, FontData::getNamedResource, fileName, size);
}
} // namespace halvik
