#include "online/HttpRequest.h"

#include "online/ProductInfo.h"

#if JUCE_USE_CURL
#include <curl/curl.h>
#include <dlfcn.h>

#include <functional>
#include <optional>
#else
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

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

    bool statusAccepted (int status)
    {
        // 0: the framework could not tell a status.
        return status == 200 || status == 0;
    }

#if JUCE_USE_CURL
    /** The name lookup runs in libcurl's own resolver thread, which a transfer that is abandoned
        (quick exit) leaves to finish on its own rather than waiting for it: a silent name server
        would otherwise hold the abandoning thread for seconds per server. That thread runs only
        libcurl's code, so libcurl is kept loaded for the rest of the process, also after this
        module has been unloaded. */
    void keepCurlLoaded()
    {
        static const bool kept = []
        {
            Dl_info info{};

            if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &info) == 0 || info.dli_fname == nullptr)
                return false;

            return dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
        }();

        juce::ignoreUnused (kept);
    }

    /** Collects the answer up to the cap; a longer answer stops the transfer. */
    struct Answer
    {
        juce::MemoryBlock body;
        bool tooLong = false;

        static size_t collect (char* data, size_t size, size_t count, void* user)
        {
            auto& answer = *static_cast<Answer*> (user);
            const auto bytes = size * count;

            if (answer.body.getSize() + bytes > static_cast<size_t> (maxAnswerBytes))
            {
                answer.tooLong = true;
                return 0;
            }

            answer.body.append (data, bytes);
            return bytes;
        }
    };

    /** One transfer driven by this thread in short steps, so that it can be abandoned between
        any two of them; abandoning never waits for the network. */
    class Transfer
    {
    public:
        Transfer()
            : easy (curl_easy_init())
            , multi (curl_multi_init())
        {
        }

        ~Transfer()
        {
            if (added)
                curl_multi_remove_handle (multi, easy);

            curl_easy_cleanup (easy);
            curl_multi_cleanup (multi);
            curl_slist_free_all (headers);
        }

        bool prepare (const juce::URL& url, const juce::String& body, int timeoutMs)
        {
            if (easy == nullptr || multi == nullptr)
                return false;

            const bool post = body.isNotEmpty();
            address = url.toString (!post);

            for (const auto& line : {"User-Agent: " + userAgent(), juce::String (post ? "Content-Type: application/json" : ""),
                                     juce::String (post ? "Expect:" : "")})
                if (line.isNotEmpty())
                    headers = curl_slist_append (headers, line.toRawUTF8());

            const auto deadlineMs = static_cast<long> (timeoutMs) * overallDeadlineFactor;
            bool ok = headers != nullptr
                      && curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, static_cast<long> (maxRedirects)) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (timeoutMs)) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, deadlineMs) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Answer::collect) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_WRITEDATA, &answer) == CURLE_OK;

            if (ok && post)
            {
                // The address's parameters travel in the POST data, ahead of the body.
                const auto data = url.getQueryString().fromFirstOccurrenceOf ("?", false, false) + body;
                ok = curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE, static_cast<long> (data.getNumBytesAsUTF8())) == CURLE_OK
                     && curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, data.toRawUTF8()) == CURLE_OK;
            }

            return ok && (added = curl_multi_add_handle (multi, easy) == CURLM_OK);
        }

        /** Runs the transfer to its end, or until shouldStop says so; the whole answer, or nothing. */
        std::optional<juce::MemoryBlock> run (const std::function<bool()>& shouldStop)
        {
            for (int running = 1; running != 0;)
            {
                if (shouldStop() || curl_multi_perform (multi, &running) != CURLM_OK)
                    return std::nullopt;

                if (running != 0 && curl_multi_poll (multi, nullptr, 0, pollMs, nullptr) != CURLM_OK)
                    return std::nullopt;
            }

            if (!finishedWell() || answer.tooLong)
                return std::nullopt;

            return std::move (answer.body);
        }

    private:
        bool finishedWell()
        {
            int left = 0;

            while (const auto* message = curl_multi_info_read (multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy && message->data.result == CURLE_OK)
                {
                    long status = 0;
                    return curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK
                           && statusAccepted (static_cast<int> (status));
                }

            return false;
        }

        // How often a running transfer looks at its thread's exit request.
        static constexpr int pollMs = 20;

        CURL* const easy;
        CURLM* const multi;
        curl_slist* headers = nullptr;
        bool added = false;
        juce::String address;
        Answer answer;
    };
#else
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
#endif
} // namespace

juce::String userAgent()
{
    return juce::String (productName) + "/" + productVersion + " (" + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String httpRequest (const juce::URL& url, const juce::String& body, int timeoutMs)
{
    if (!isWebAddress (url) || timeoutMs <= 0)
        return {};

    auto* const caller = juce::Thread::getCurrentThread();
    const auto shouldStop = [caller] { return caller != nullptr && caller->threadShouldExit(); };

    if (shouldStop())
        return {};

#if JUCE_USE_CURL
    keepCurlLoaded();

    Transfer transfer;

    if (!transfer.prepare (url, body, timeoutMs))
        return {};

    const auto answer = transfer.run (shouldStop);

    if (!answer.has_value())
        return {};

    return juce::String::createStringFromData (answer->getData(), static_cast<int> (answer->getSize()));
#else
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
#endif
}

} // namespace halvik::online
