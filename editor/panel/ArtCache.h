#pragma once

// The process-wide cache of the panel's layout description and decoded film-strip images,
// shared by every open editor and freed with the last one.

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>

namespace brimel::ui
{
struct ArtCache
{
    ArtCache();

    /** An image by name and extension, the "_2x." file when `hiRes`; null when missing. Message thread only. */
    static juce::Image getImage (const juce::String& name, const juce::String& extension, bool hiRes);

    juce::var layout;
    std::map<juce::String, juce::Image> images;
};

/** The live shared cache, or a new one when nobody holds it. */
std::shared_ptr<ArtCache> sharedArtCache();

/** The shared cache's layout description; valid while someone else holds the cache. */
const juce::var& layout();

/** A box [x1, y1, x2, y2] as a rectangle. */
juce::Rectangle<float> readRect (const juce::var& box);

/** A point [x, y]. */
juce::Point<float> readPoint (const juce::var& point);

/** The embedded data of the resource whose file name equals `fileName` exactly, or null. */
const char* findArtResource (const juce::String& fileName, int& size);
} // namespace brimel::ui
