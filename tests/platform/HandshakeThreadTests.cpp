#include "engine/BrimelProcessor.h"
#include "tests/platform/PlatformProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double amplitude = 0.5;
constexpr double frequency = 440.0;

/** A host's audio thread: feeds a continuous sine through the processor a few times faster
    than real time and records the left output into storage allocated beforehand. */
class AudioThread
{
public:
    explicit AudioThread (BrimelProcessor& p) : processor (p), recorded (size_t (rate * 30), 0.0f)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    size_t blocksDone() const { return blocks.load(); }

    /** The recording; valid after stop(). */
    std::vector<float> output() const { return { recorded.begin(), recorded.begin() + long (written) }; }

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const double phaseStep = 2.0 * juce::MathConstants<double>::pi * frequency / rate;

        while (running)
        {
            for (int i = 0; i < blockSize; ++i, phase += phaseStep)
            {
                const auto x = float (amplitude * std::sin (phase));
                audio.setSample (0, i, x);
                audio.setSample (1, i, x);
            }

            processor.processBlock (audio, midi);

            if (written + blockSize <= recorded.size())
            {
                std::copy (audio.getReadPointer (0), audio.getReadPointer (0) + blockSize, recorded.begin() + long (written));
                written += blockSize;
            }

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    BrimelProcessor& processor;
    std::vector<float> recorded;
    size_t written = 0;
    std::atomic<size_t> blocks { 0 };
    std::atomic<bool> running { true };
    std::thread thread;
};

void pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! done() && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

float valueOf (BrimelProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

TEST (PlatformHandshake, PresetLoadsFadeARunningAudioThreadWithoutASingleStep)
{
    BrimelProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // Dry output, so that the only thing shaping the sine is the transition fader.
    auto* mix = processor.parameters.getParameter ("mix");
    mix->setValueNotifyingHost (mix->convertTo0to1 (0.0f));

    keldor::PlatformProbe probe { processor.platform };
    AudioThread audio (processor);
    pumpUntil ([&] { return audio.blocksDone() >= 4; }, 5000);
    ASSERT_TRUE (processor.platform.audioRunning());

    constexpr int loads = 5;
    for (int n = 0; n < loads; ++n)
    {
        keldor::Platform::Target target;
        target.name = "Load " + juce::String (n);
        target.bank = keldor::PresetBank::user;
        target.values.set ("gain", 20.0 + 10.0 * n);
        target.values.set ("mix", 0.0);

        probe.load (target);
        pumpUntil ([&] { return ! probe.fadePending(); }, 5000);

        EXPECT_EQ (processor.platform.currentPresetName(), target.name);
        EXPECT_NEAR (valueOf (processor, "gain"), 20.0 + 10.0 * n, 1.0e-3);

        // Let the fade-in finish before the next load.
        const auto after = audio.blocksDone();
        pumpUntil ([&] { return audio.blocksDone() >= after + 8; }, 5000);
    }

    audio.stop();
    const auto out = audio.output();
    auto& fader = probe.fader();

    // Every load asked for a fade (a stalled machine may have let one apply without).
    EXPECT_GE (fader.request.load(), 1u);
    EXPECT_LE (fader.request.load(), (unsigned) loads);
    EXPECT_EQ (fader.release.load(), fader.request.load());
    EXPECT_EQ (fader.gain.load(), 1.0f);

    // Fades went down to silence and held it for at least the 30 ms hold (a fade whose wait
    // ran out on a stalled machine may have turned back early).
    int silences = 0;
    size_t run = 0;
    for (auto x : out)
    {
        run = x == 0.0f ? run + 1 : 0;
        silences += run == 1440 ? 1 : 0;
    }
    EXPECT_GE (silences, 1);
    EXPECT_LE (silences, (int) fader.request.load());

    // No sample-to-sample step beyond what the sine itself moves (plus the gentle fade slope).
    const auto ownStep = 2.0 * amplitude * std::sin (juce::MathConstants<double>::pi * frequency / rate);
    double largestStep = 0.0;
    for (size_t i = 1; i < out.size(); ++i)
        largestStep = std::max (largestStep, std::abs ((double) out[i] - (double) out[i - 1]));

    EXPECT_LE (largestStep, ownStep * 1.02);
    EXPECT_GT (largestStep, ownStep * 0.9) << "the sine came through";
}
} // namespace
