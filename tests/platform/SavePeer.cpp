// A second process that saves as a user does on a disk that has room for only part of a file:
//   NAME LIMIT    loads the user preset NAME, then saves over it (the top bar's quick save) while
//                 no file may grow past LIMIT bytes, and ends with the save's result.
// The system refuses the bytes past the limit as a full disk does: a write takes only part of
// its bytes and the next one fails (with the signal it would also send ignored).
#include "engine/BrimelProcessor.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace
{
bool limitFileSizes (rlim_t bytes)
{
    rlimit limit{};
    if (::getrlimit (RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return std::signal (SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
        return 100;

    juce::ScopedJuceInitialiser_GUI juce;
    BrimelProcessor processor;

    if (!processor.platform.loadUserPreset (argv[1]))
        return 101;
    if (!limitFileSizes ((rlim_t) std::atoll (argv[2])))
        return 102;

    return processor.platform.saveOverUserPreset();
}
