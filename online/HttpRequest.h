#pragma once

#include <juce_core/juce_core.h>

namespace halvik::online
{

/** The one way the online services talk to the maker's web site: one blocking request whose
    answer is the body text, or an empty text for every kind of failure. */

/** The largest answer accepted; a longer one is a failure, not a truncated body. */
inline constexpr int maxAnswerBytes = 64 * 1024;

/** The whole request, answer included, ends within this many times its time-out. */
inline constexpr int overallDeadlineFactor = 2;

/** GET (empty body) or POST of a JSON body to an http or https address, following at most
    5 redirects; blocks the calling thread. When that thread is a juce::Thread asked to exit,
    the request is abandoned at once (a name lookup in progress is left to finish on its own) and
    gives an empty text. */
juce::String httpRequest (const juce::URL& url, const juce::String& body, int timeoutMs);

/** "BRIMEL/1.0.2 (<operating system name>)". */
juce::String userAgent();

} // namespace halvik::online
