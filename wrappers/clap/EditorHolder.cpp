/*
 * Embeds the processor's editor as a child of an opaque top-level component that tracks the
 * editor's bounds, and converts between the editor's logical pixels and the host's physical
 * pixels. Sizes flow two ways: resizes the editor makes itself reach componentMovedOrResized,
 * which resizes the holder and reports through onEditorResized, while host sizes arrive through
 * setPhysicalSize and are divided by the total scale before reaching the editor. A host scale
 * given before attachTo is stored and reapplied once the component has a peer, because the
 * platform scale it is divided by comes from that peer.
 */
#include "wrappers/clap/EditorHolder.h"

#include "kit/SizeAtAspect.h"

#include <cmath>

namespace brimel::clap
{

EditorHolder::EditorHolder (juce::AudioProcessor& p)
    : processor (p)
{
    setOpaque (true);
    // The editor may be null; every other method checks it before use.
    editor.reset (processor.createEditorIfNeeded());

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        followEditor();
    }
}

EditorHolder::~EditorHolder()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        removeChildComponent (editor.get());
        // The processor is told before the reset, while the editor still exists.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

double EditorHolder::platformScale() const
{
    // Falls back from the peer's scale to the primary display's scale before the holder is on the
    // desktop, then to 1.0.
    if (auto* peer = getPeer())
        return peer->getPlatformScaleFactor();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;
    return 1.0;
}

double EditorHolder::totalScale() const
{
    return platformScale() * editorScale;
}

void EditorHolder::followEditor()
{
    if (editor == nullptr)
        return;

    editor->setTopLeftPosition (0, 0);
    // Bounds in parent include the editor's scale transform, so a 400x300 editor at editor scale
    // 1.5 gives a 600x450 holder.
    setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());

    // The editor repainted itself when it changed size, while this window still had its old size:
    // the grown part would stay unpainted until something in it changed.
    repaint();
}

void EditorHolder::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (!wasResized)
        return;

    followEditor();

    // Resizes made while setPhysicalSize holds this flag are not reported, so the host is not
    // asked to follow its own request.
    if (!settingSizeFromHost && onEditorResized != nullptr)
    {
        uint32_t width = 0, height = 0;
        getPhysicalSize (width, height);
        onEditorResized (width, height);
    }
}

void EditorHolder::getPhysicalSize (uint32_t& width, uint32_t& height) const
{
    const auto scale = platformScale();
    // Each side is at least one pixel, even for an empty holder.
    width = (uint32_t) juce::jmax (1, juce::roundToInt (getWidth() * scale));
    height = (uint32_t) juce::jmax (1, juce::roundToInt (getHeight() * scale));
}

bool EditorHolder::isResizable() const
{
    return editor != nullptr && editor->isResizable();
}

bool EditorHolder::preservesAspectRatio (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto ratio = constrainer->getFixedAspectRatio();
        if (ratio > 0.0)
        {
            // The ratio becomes a fraction over 1000, e.g. about 1.7778 for 16:9 gives 1778 x
            // 1000.
            width = (uint32_t) juce::jmax (1, juce::roundToInt (ratio * 1000.0));
            height = 1000;
            return true;
        }
    }
    return false;
}

juce::Point<int> EditorHolder::sizeFor (juce::Point<int> logical) const
{
    auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
    // Without a constrainer the host's logical size is returned unchanged.
    return constrainer != nullptr ? halvik::sizeAtAspect (*constrainer, logical) : logical;
}

bool EditorHolder::adjustPhysicalSize (uint32_t& width, uint32_t& height) const
{
    if (!isResizable())
        return false;

    const auto scale = totalScale();
    // Converts to logical pixels, lets the constrainer adjust, and converts back; at total scale
    // 2, 801x600 becomes 401x300 logical and, if left unchanged, 802x600.
    const auto logical = sizeFor ({juce::roundToInt (width / scale), juce::roundToInt (height / scale)});
    width = (uint32_t) juce::jmax (1, juce::roundToInt (logical.x * scale));
    height = (uint32_t) juce::jmax (1, juce::roundToInt (logical.y * scale));
    return true;
}

bool EditorHolder::setPhysicalSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;

    uint32_t currentWidth = 0, currentHeight = 0;
    getPhysicalSize (currentWidth, currentHeight);
    // An unchanged size succeeds even for a fixed-size editor.
    if (width == currentWidth && height == currentHeight)
        return true;

    if (!isResizable())
        return false;

    // The editor takes the host's size as it comes and settles on the size its aspect ratio gives
    // it, which it then asks the host for (see componentMovedOrResized).
    const auto scale = totalScale();
    const juce::ScopedValueSetter<bool> fromHost (settingSizeFromHost, true);
    // The editor's own transform then multiplies by editorScale and getPhysicalSize by the
    // platform scale, giving back the host's size.
    editor->setSize (juce::roundToInt (width / scale), juce::roundToInt (height / scale));
    return true;
}

void EditorHolder::setHostScale (double scale)
{
    // Non-finite, zero or negative scales are ignored and the previous one is kept.
    if (!std::isfinite (scale) || scale <= 0.0)
        return;

    hostScale = scale;
    hostScaleSet = true;

    // X11 sizes are physical pixels and the host's scale replaces what the system reports.
    if (editor != nullptr)
    {
        // Chosen so platform scale times editor scale equals the host's scale: host 2.0 gives
        // editor scale 2.0 on a 1.0 platform and 1.0 on a 2.0 platform.
        editorScale = hostScale / platformScale();
        editor->setScaleFactor ((float) editorScale);
    }
}

void EditorHolder::attachTo (void* nativeParent)
{
    addToDesktop (0, nativeParent);

    // Reapplied now because the platform scale reflects the peer only after addToDesktop.
    if (hostScaleSet)
        setHostScale (hostScale);
    setVisible (true);
}

} // namespace brimel::clap
