#include "kit/SizeAtAspect.h"

#include <algorithm>

namespace halvik
{
juce::Point<int> sizeAtAspect (const juce::ComponentBoundsConstrainer& limits, juce::Point<int> area)
{
    const auto minWidth = (double) limits.getMinimumWidth(), maxWidth = (double) limits.getMaximumWidth();
    const auto minHeight = (double) limits.getMinimumHeight(), maxHeight = (double) limits.getMaximumHeight();
    const auto aspect = limits.getFixedAspectRatio();
    if (aspect <= 0.0)
        return {juce::roundToInt (juce::jlimit (minWidth, maxWidth, (double) area.x)),
                juce::roundToInt (juce::jlimit (minHeight, maxHeight, (double) area.y))};

    // The area's width within the limits, and the height the aspect ratio gives it, rounded as
    // the editor's own sizes are, so that a height that rounds to a limit is within it. The width
    // leads: a host's size that comes late, from before the editor changed its height (the drawer),
    // still has the width the editor keeps.
    const auto lowest = std::max (minWidth, (minHeight - 0.5) * aspect);
    const auto highest = std::min (maxWidth, (maxHeight + 0.5) * aspect);
    const auto width = juce::jlimit (lowest, std::max (lowest, highest), (double) area.x);
    return {juce::roundToInt (width), juce::roundToInt (width / aspect)};
}
} // namespace halvik
