#pragma once

#include <juce_core/juce_core.h>

/** A real web server on 127.0.0.1 at a free port (notice_server.py), serving the files of its own
    temporary folder plus fixed routes for stalls, drip-feeds, redirects and header echoes. */
class LoopbackServer
{
public:
    /** Plain HTTP, or HTTPS with the test's self-signed certificate. */
    explicit LoopbackServer (bool tls = false);
    ~LoopbackServer();

    bool isRunning() const { return port > 0; }

    /** "http://127.0.0.1:<port>" + path (https for a TLS server). */
    juce::URL url (const juce::String& path) const;

    /** Writes a file that /files/<name> and friends serve. */
    void putFile (const juce::String& name, const juce::String& content) const;

    /** How many times /files/<name> has been sent in full. */
    int timesServed (const juce::String& name) const;

private:
    juce::TemporaryFile folder;
    juce::ChildProcess process;
    int port = 0;
    bool secure = false;
};

/** The folder of the committed test-only keys and certificates. */
juce::File onlineTestKeys();
