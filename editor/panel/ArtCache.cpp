#include "editor/panel/ArtCache.h"

#include "BinaryData.h"

namespace brimel::ui
{
namespace
{
    struct SharedSlot
    {
        juce::SpinLock lock;
        std::weak_ptr<ArtCache> cache;
    };

    SharedSlot& sharedSlot()
    {
        static SharedSlot slot;
        return slot;
    }
} // namespace

const char* findArtResource (const juce::String& fileName, int& size)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        if (juce::String (juce::CharPointer_UTF8 (BinaryData::getNamedResourceOriginalFilename (name))) == fileName)
            return BinaryData::getNamedResource (name, size);
    }
    size = 0;
    return nullptr;
}

ArtCache::ArtCache()
{
    int size = 0;
    if (const auto* data = findArtResource ("ui_layout.json", size))
        layout = juce::JSON::parse (juce::String::fromUTF8 (data, size));
}

juce::Image ArtCache::getImage (const juce::String& name, const juce::String& extension, bool hiRes)
{
    const auto cache = sharedArtCache();
    const auto key = name + (hiRes ? "_2x." : "_1x.") + extension;

    if (const auto found = cache->images.find (key); found != cache->images.end())
        return found->second;

    // A missing or undecodable file is remembered as a null image, so it is looked up once.
    // Decoded here rather than through the framework's image cache: that cache keeps a copy for
    // seconds on a timer of its own, still running when a host unloads the module on a thread
    // that is not the module's message thread.
    juce::Image image;
    int size = 0;
    if (const auto* data = findArtResource (key, size))
        image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    cache->images.emplace (key, image);
    return image;
}

std::shared_ptr<ArtCache> sharedArtCache()
{
    auto& slot = sharedSlot();
    const juce::SpinLock::ScopedLockType hold (slot.lock);

    if (auto live = slot.cache.lock())
        return live;

    auto fresh = std::make_shared<ArtCache>();
    slot.cache = fresh;
    return fresh;
}

const juce::var& layout()
{
    return sharedArtCache()->layout;
}

juce::Rectangle<float> readRect (const juce::var& box)
{
    const auto x1 = (float) (double) box[0], y1 = (float) (double) box[1];
    const auto x2 = (float) (double) box[2], y2 = (float) (double) box[3];
    return {x1, y1, x2 - x1, y2 - y1};
}

juce::Point<float> readPoint (const juce::var& point)
{
    return {(float) (double) point[0], (float) (double) point[1]};
}
} // namespace brimel::ui
