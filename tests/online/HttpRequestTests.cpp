#include "LoopbackServer.h"

#include "online/HttpRequest.h"

#include <gtest/gtest.h>

using namespace halvik::online;

namespace
{
class HttpRequestTest : public ::testing::Test
{
protected:
    // Without a port the server never started, and every request would fail in ways that look like
    // real results.
    void SetUp() override { ASSERT_TRUE (server.isRunning()); }

    LoopbackServer server;
};

// The echo route answers with JSON whose "headers" is a list of [name, value] pairs. Names are
// matched without regard to case, and every match is kept, so a header sent twice shows up as two
// values.
juce::StringArray headerValues (const juce::var& echo, const juce::String& name)
{
    juce::StringArray values;

    if (const auto* headers = echo.getProperty ("headers", {}).getArray())
        for (const auto& header : *headers)
            if (header[0].toString().equalsIgnoreCase (name))
                values.add (header[1].toString());

    return values;
}

// Time-out for requests whose timing is not under test: long enough that no load can reach it.
constexpr int unhurriedMs = 60000;

// Runs the request and measures it.
struct Timed
{
    juce::String body;
    double ms;
};

// An empty body makes this a GET; the time is the high-resolution counter's difference around the
// call.
Timed timedRequest (const juce::URL& url, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto body = httpRequest (url, {}, timeoutMs);
    return {body, juce::Time::getMillisecondCounterHiRes() - start};
}
} // namespace

TEST (UserAgent, NamesProductVersionAndSystem)
{
    EXPECT_EQ (userAgent(), "BRIMEL/1.0.2 (" + juce::SystemStats::getOperatingSystemName() + ")");
}

TEST_F (HttpRequestTest, GetReturnsTheBodyAndSendsExactlyOneUserAgent)
{
    // An empty body sends a GET, so no Content-Type header may be sent.
    server.putFile ("hello.json", R"({"hello": "world"})");
    EXPECT_EQ (httpRequest (server.url ("/files/hello.json"), {}, unhurriedMs), R"({"hello": "world"})");

    const auto echo = juce::JSON::parse (httpRequest (server.url ("/echo?x=1"), {}, unhurriedMs));
    ASSERT_TRUE (echo.isObject());
    EXPECT_EQ (echo.getProperty ("method", {}).toString(), "GET");
    EXPECT_EQ (headerValues (echo, "User-Agent"), juce::StringArray{userAgent()});
    EXPECT_TRUE (headerValues (echo, "Content-Type").isEmpty());
}

TEST_F (HttpRequestTest, PostSendsTheJsonBodyWithItsContentType)
{
    // A non-empty body turns the request into a POST, and the echo must return that body
    // unchanged.
    const auto echo = juce::JSON::parse (httpRequest (server.url ("/echo"), R"({"ask": "\u00b7"})", unhurriedMs));
    ASSERT_TRUE (echo.isObject());
    EXPECT_EQ (echo.getProperty ("method", {}).toString(), "POST");
    EXPECT_EQ (echo.getProperty ("body", {}).toString(), R"({"ask": "\u00b7"})");
    EXPECT_EQ (headerValues (echo, "User-Agent"), juce::StringArray{userAgent()});
    EXPECT_EQ (headerValues (echo, "Content-Type"), juce::StringArray{"application/json"});
}

TEST_F (HttpRequestTest, OnlyStatus200Counts)
{
    server.putFile ("body.json", R"({"product": "BRIMEL"})");

    // 201 and 204 are success codes too, yet give an empty result: only 200 returns the body.
    for (const auto* status : {"404", "500", "201", "204"})
        EXPECT_EQ (httpRequest (server.url (juce::String ("/status/") + status + "/body.json"), {}, unhurriedMs),
                   juce::String())
            << status;

    EXPECT_EQ (httpRequest (server.url ("/status/200/body.json"), {}, unhurriedMs), R"({"product": "BRIMEL"})");
}

TEST_F (HttpRequestTest, FollowsAtMostFiveRedirects)
{
    server.putFile ("end.json", "[1]");
    // The route name holds the number of redirects: 5 still reach the file, 6 give nothing.
    EXPECT_EQ (httpRequest (server.url ("/redirect/5/end.json"), {}, unhurriedMs), "[1]");
    EXPECT_EQ (httpRequest (server.url ("/redirect/6/end.json"), {}, unhurriedMs), juce::String());
}

TEST_F (HttpRequestTest, CapsTheAnswerAt64KiB)
{
    // A body of exactly 65536 bytes comes back whole; one byte more makes the whole answer empty,
    // not cut short.
    EXPECT_EQ (httpRequest (server.url ("/big/65536"), {}, unhurriedMs).length(), 65536);
    EXPECT_EQ (httpRequest (server.url ("/big/65537"), {}, unhurriedMs), juce::String());
    EXPECT_EQ (httpRequest (server.url ("/big/1000000"), {}, unhurriedMs), juce::String());
}

TEST_F (HttpRequestTest, AStalledServerTimesOut)
{
    // The server stalls for 120 s: ending far sooner, the request can only have ended at its deadline.
    const auto result = timedRequest (server.url ("/stall"), 1000);
    EXPECT_EQ (result.body, juce::String());
    // The lower bound shows the deadline was kept; the upper bound shows the request stopped at
    // that deadline and did not wait for the server.
    EXPECT_GE (result.ms, 1000.0);
    EXPECT_LT (result.ms, 60000.0);
}

TEST_F (HttpRequestTest, ADripFeedEndsAtTheOverallDeadline)
{
    // 200 bytes a second keeps the connection "alive" for a per-read time-out, but not the deadline.
    const auto result = timedRequest (server.url ("/drip"), 1000);
    EXPECT_EQ (result.body, juce::String());
    EXPECT_GE (result.ms, 1000.0);
    EXPECT_LT (result.ms, 60000.0) << "the drip goes on for ten minutes";
}

TEST (HttpRequest, RefusesEverythingButHttpAndHttps)
{
    juce::TemporaryFile file;
    ASSERT_TRUE (file.getFile().replaceWithText ("{\"local\": true}"));

    for (const auto& address : {juce::URL (file.getFile()).toString (false), juce::String ("ftp://127.0.0.1/x"),
                                juce::String ("/etc/hostname"), juce::String ("file:///etc/hostname"), juce::String()})
        EXPECT_EQ (httpRequest (juce::URL (address), {}, 1000), juce::String()) << address;
}

TEST (HttpRequest, AClosedPortFails)
{
    juce::StreamingSocket socket;
    // Binding to port 0 gets a port from the system; closing the socket leaves a known port with
    // nothing listening.
    ASSERT_TRUE (socket.createListener (0, "127.0.0.1"));
    const auto port = socket.getBoundPort();
    socket.close();

    EXPECT_EQ (httpRequest (juce::URL ("http://127.0.0.1:" + juce::String (port) + "/x"), {}, 2000), juce::String());
}

TEST (HttpRequest, ASelfSignedHttpsServerIsRefused)
{
    LoopbackServer tls (true);
    ASSERT_TRUE (tls.isRunning());
    tls.putFile ("notice.json", R"({"product": "BRIMEL"})");

    // The self-signed test certificate is not trusted, so the body served over TLS must not come
    // back.
    EXPECT_EQ (httpRequest (tls.url ("/files/notice.json"), {}, unhurriedMs), juce::String());
}

TEST (HttpRequest, AJobAskedToExitCancelsItsRequestAtOnce)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());

    // Written on the requester thread and read here, hence atomic; -1 stands for not yet finished.
    std::atomic<double> finishedAfter{-1.0};
    // Starts as "unset" so that an empty string afterwards shows httpRequest really returned.
    juce::String body = "unset";
    const auto start = juce::Time::getMillisecondCounterHiRes();

    struct Requester : juce::Thread
    {
        Requester (std::function<void()> f)
            : juce::Thread ("requester")
            , fn (std::move (f))
        {
        }
        void run() override { fn(); }
        std::function<void()> fn;
    } requester (
        [&]
        {
            body = httpRequest (server.url ("/stall"), {}, unhurriedMs);
            finishedAfter = juce::Time::getMillisecondCounterHiRes() - start;
        });

    requester.startThread();
    // Gives the request time to reach the stalling server before the stop request.
    juce::Thread::sleep (300);
    // stopThread asks the thread to exit and waits up to 6 s for run() to return.
    EXPECT_TRUE (requester.stopThread (6000));
    EXPECT_EQ (body, juce::String());
    // Finishing in under half of the 60 s time-out shows the exit request ended the wait, not the
    // time-out.
    EXPECT_LT (finishedAfter.load(), 0.5 * unhurriedMs) << "the time-out must not be waited for";
}
