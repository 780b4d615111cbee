#pragma once

#include "editor/BrimelEditor.h"

#include <functional>

/** A menu action that runs only while the editor still exists: menus shown asynchronously may
    outlive it. */
inline std::function<void()> act (BrimelEditor& editor, std::function<void (BrimelEditor&)> fn)
{
    return [safe = juce::Component::SafePointer<BrimelEditor> (&editor), fn = std::move (fn)]
    {
        if (auto* e = safe.getComponent())
            fn (*e);
    };
}
