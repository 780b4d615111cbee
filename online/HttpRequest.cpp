#include "online/HttpRequest.h"

#include "online/ProductInfo.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace halvik::online
{
namespace
{
    constexpr int maxRedirects = 5;

    bool isWebAddress (const juce::URL& url)
    {
        const auto scheme = url.getScheme().toLowerCase();
        return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
    }

    /** Cancels a stream when the overall deadline passes or the calling job is asked to exit.
        The framework's stream can be cancelled from another thread, which makes its blocking
        connect and read return; the watcher is joined before the stream is looked at again. */
    class RequestWatchdog
    {
    public:
        RequestWatchdog (juce::WebInputStream& streamToWatch, std::chrono::steady_clock::time_point deadlineToKeep)
            : stream (streamToWatch)
            , caller (juce::Thread::getCurrentThread())
            , deadline (deadlineToKeep)
            , watcher ([this] { watch(); })
        {
        }

        ~RequestWatchdog() { finish(); }

        void finish()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }

            wake.notify_all();

            if (watcher.joinable())
                watcher.join();
        }

        bool cancelled() const { return fired; }

    private:
        void watch()
        {
            std::unique_lock<std::mutex> lock (mutex);

            while (!done)
            {
                if (std::chrono::steady_clock::now() >= deadline || (caller != nullptr && caller->threadShouldExit()))
                {
                    fired = true;
                    stream.cancel();
                    return;
                }

                // The caller's exit request is a flag, not a notification: poll it briefly.
                wake.wait_for (lock, std::chrono::milliseconds (20));
            }
        }

        juce::WebInputStream& stream;
        juce::Thread* const caller;
        const std::chrono::steady_clock::time_point deadline;
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        bool fired = false; // written by the watcher, read only after it has been joined
        std::thread watcher;
    };

    bool statusAccepted (int status)
    {
        // 0: the framework could not tell a status.
        return status == 200 || status == 0;
    }

    /** Reads the body up to the cap; false when it is longer. */
    bool readCapped (juce::WebInputStream& stream, juce::MemoryBlock& body)
    {
        juce::MemoryOutputStream out (body, false);
        char buffer[4096];

        for (;;)
        {
            const auto wanted = juce::jmin (static_cast<int> (sizeof (buffer)),
                                            maxAnswerBytes + 1 - static_cast<int> (out.getDataSize()));
            const auto got = stream.read (buffer, wanted);

            if (got <= 0)
                return true;

            out.write (buffer, static_cast<size_t> (got));

            if (out.getDataSize() > static_cast<size_t> (maxAnswerBytes))
                return false;
        }
    }
} // namespace

juce::String userAgent()
{
    return juce::String (productName) + "/" + productVersion + " (" + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String httpRequest (const juce::URL& url, const juce::String& body, int timeoutMs)
{
    if (!isWebAddress (url) || timeoutMs <= 0)
        return {};

    if (auto* caller = juce::Thread::getCurrentThread(); caller != nullptr && caller->threadShouldExit())
        return {};

    const bool post = body.isNotEmpty();
    juce::WebInputStream stream (post ? url.withPOSTData (body) : url, post);

    auto headers = "User-Agent: " + userAgent();

    if (post)
        headers << "\r\nContent-Type: application/json";

    stream.withExtraHeaders (headers);
    stream.withConnectionTimeout (timeoutMs);
    stream.withNumRedirectsToFollow (maxRedirects);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs) * overallDeadlineFactor;
    RequestWatchdog watchdog (stream, deadline);

    juce::MemoryBlock answer;
    const bool complete =
        stream.connect (nullptr) && statusAccepted (stream.getStatusCode()) && readCapped (stream, answer);

    watchdog.finish();

    if (!complete || watchdog.cancelled() || stream.isError())
        return {};

    return juce::String::createStringFromData (answer.getData(), static_cast<int> (answer.getSize()));
}

} // namespace halvik::online
