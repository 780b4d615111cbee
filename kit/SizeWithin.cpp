#include "kit/SizeWithin.h"

#include <algorithm>

namespace halvik
{
juce::Point<int> sizeWithin (const juce::ComponentBoundsConstrainer& limits, juce::Point<int> area)
{
    const auto minWidth = (double) limits.getMinimumWidth(), maxWidth = (double) limits.getMaximumWidth();
    const auto minHeight = (double) limits.getMinimumHeight(), maxHeight = (double) limits.getMaximumHeight();
    const auto aspect = limits.getFixedAspectRatio();
    if (aspect <= 0.0)
        return {juce::roundToInt (juce::jlimit (minWidth, maxWidth, (double) area.x)),
                juce::roundToInt (juce::jlimit (minHeight, maxHeight, (double) area.y))};

    // The width the area allows at the aspect ratio, then the limits on either side; the height
    // follows the width, rounded as the editor's own sizes are, so a height that rounds to a limit
    // is within it.
    const auto lowest = std::max (minWidth, (minHeight - 0.5) * aspect);
    const auto highest = std::min (maxWidth, (maxHeight + 0.5) * aspect);
    const auto width =
        juce::jlimit (lowest, std::max (lowest, highest), std::min ((double) area.x, (double) area.y * aspect));
    return {juce::roundToInt (width), juce::roundToInt (width / aspect)};
}
} // namespace halvik
