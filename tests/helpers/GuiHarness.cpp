#include "GuiHarness.h"

#include <cstdlib>

namespace brimel::test
{
bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (10);
    return done();
}

juce::File artefactFolder()
{
    juce::File folder (BRIMEL_TEST_ARTEFACTS);
    folder.createDirectory();
    return folder;
}

juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream (image, out))
        return {};
    return file;
}

DesktopWindow::DesktopWindow (juce::Component& c, juce::Point<int> topLeft)
    : content (c)
{
    content.setTopLeftPosition (topLeft);
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);
    content.toFront (true);
    pumpUntil ([this] { return content.isShowing() && content.getPeer() != nullptr; });
    pumpMessages (50);
}

DesktopWindow::~DesktopWindow()
{
    content.removeFromDesktop();
    pumpMessages (10);
}

juce::ComponentPeer& DesktopWindow::peer() const
{
    return *content.getPeer();
}

void DesktopWindow::send (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto inPeer = content.getLocalPoint (&target, at);
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::Time::currentTimeMillis());
    pumpMessages (5);
}

void DesktopWindow::mouseMove (juce::Component& target, juce::Point<float> at)
{
    send (target, at, {});
}

void DesktopWindow::mouseDown (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons)
{
    send (target, at, buttons.withoutMouseButtons());
    send (target, at, buttons);
}

void DesktopWindow::mouseDrag (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons)
{
    send (target, at, buttons);
}

void DesktopWindow::mouseUp (juce::Component& target, juce::Point<float> at, juce::ModifierKeys keys)
{
    send (target, at, keys.withoutMouseButtons());
}

void DesktopWindow::click (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons)
{
    mouseDown (target, at, buttons);
    mouseUp (target, at, buttons.withoutMouseButtons());
}

void DesktopWindow::wheel (juce::Component& target, juce::Point<float> at, float deltaY, juce::ModifierKeys keys)
{
    send (target, at, keys);
    juce::MouseWheelDetails details{0.0f, deltaY, false, false, false};
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, content.getLocalPoint (&target, at),
                             juce::Time::currentTimeMillis(), details);
    pumpMessages (5);
}

bool DesktopWindow::pressKey (const juce::KeyPress& key)
{
    const bool used = peer().handleKeyPress (key);
    pumpMessages (5);
    return used;
}

bool xdotoolClick (juce::Point<int> screenPosition, int button)
{
    juce::ChildProcess xdotool;
    const juce::StringArray args{
        "xdotool", "mousemove",          "--sync", juce::String (screenPosition.x), juce::String (screenPosition.y),
        "click",   juce::String (button)};
    if (!xdotool.start (args))
        return false;
    // Keep the message loop running: the click's events must reach JUCE while xdotool waits.
    pumpUntil ([&xdotool] { return !xdotool.isRunning(); }, 5000);
    return xdotool.getExitCode() == 0;
}

juce::Point<int> screenPositionOf (juce::Component& component, juce::Point<int> local)
{
    return component.localPointToGlobal (local);
}
} // namespace brimel::test
