#include "LoopbackServer.h"

#include <algorithm>

LoopbackServer::LoopbackServer (bool tls)
    : secure (tls)
{
    folder.getFile().createDirectory();

    juce::StringArray command{"python3", BRIMEL_ONLINE_TEST_DIR "/notice_server.py",
                              folder.getFile().getFullPathName()};

    if (tls)
        command.addArray ({onlineTestKeys().getChildFile ("tls-cert.pem").getFullPathName(),
                           onlineTestKeys().getChildFile ("tls-key.pem").getFullPathName()});

    if (!process.start (command, juce::ChildProcess::wantStdOut))
        return;

    // The first line of output is the port; read it byte by byte so nothing else is consumed.
    // A read waits for the server to print (a busy machine may take long to start it), so only a
    // whole line counts, and the time limit only ends a wait that gets no output at all.
    juce::String line;
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;

    for (;;)
    {
        char c = 0;

        if (process.readProcessOutput (&c, 1) == 1)
        {
            if (c == '\n')
            {
                port = line.trim().getIntValue();
                return;
            }

            line += c;
        }
        else if (!process.isRunning() || juce::Time::getMillisecondCounter() > giveUp)
        {
            return;
        }
    }
}

LoopbackServer::~LoopbackServer()
{
    process.kill();
    folder.getFile().deleteRecursively();
}

juce::URL LoopbackServer::url (const juce::String& path) const
{
    return juce::URL ((secure ? "https://127.0.0.1:" : "http://127.0.0.1:") + juce::String (port) + path);
}

void LoopbackServer::putFile (const juce::String& name, const juce::String& content) const
{
    folder.getFile().getChildFile (name).replaceWithText (content, false, false, "\n");
}

int LoopbackServer::timesServed (const juce::String& name) const
{
    juce::StringArray lines;
    folder.getFile().getChildFile ("served.log").readLines (lines);
    return static_cast<int> (std::count (lines.begin(), lines.end(), name));
}

juce::File onlineTestKeys()
{
    return juce::File (BRIMEL_ONLINE_TEST_DIR).getChildFile ("keys");
}
