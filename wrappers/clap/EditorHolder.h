#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace brimel::clap
{

/** The top-level component that embeds the processor's editor in the host's window: it follows
    the editor's size, applies the host's scale and converts sizes to the host's physical pixels. */
class EditorHolder : public juce::Component, private juce::ComponentListener
{
public:
    explicit EditorHolder (juce::AudioProcessor& processor);
    ~EditorHolder() override;

    bool hasEditor() const { return editor != nullptr; }

    /** Physical pixels of the host window: editor size x host scale. */
    void getPhysicalSize (uint32_t& width, uint32_t& height) const;
    bool isResizable() const;
    bool preservesAspectRatio (uint32_t& width, uint32_t& height) const;
    bool adjustPhysicalSize (uint32_t& width, uint32_t& height) const;
    bool setPhysicalSize (uint32_t width, uint32_t height);
    void setHostScale (double scale);
    void attachTo (void* nativeParent);

    /** Called when the editor changed its own size; the host is asked to follow (physical pixels). */
    std::function<void (uint32_t, uint32_t)> onEditorResized;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void followEditor();
    double platformScale() const;
    double totalScale() const;
    /** The editor's answer to a host's size (logical pixels). */
    juce::Point<int> sizeFor (juce::Point<int> logical) const;

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double hostScale = 1.0;
    bool hostScaleSet = false;
    double editorScale = 1.0;
    bool settingSizeFromHost = false;
};

} // namespace brimel::clap
