// libFuzzer target for the reader of every XML text from outside (build.sh beside it builds it with
// clang under AddressSanitizer and UndefinedBehaviorSanitizer). Each input is read as the settings
// file, host state and preset readers read it: as UTF-8 text with their limits. The reader must
// neither crash nor loop, every tree it accepts must read back the same after the framework's
// writer wrote it, and the value tree it builds directly must be the one the framework makes of
// its element tree, and the plain tree it builds must be the element tree.
#include "platform/SafeFileText.h"
#include "tests/platform/XmlReaderRoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto text = keldor::textFromUtf8 (data, size);
    if (!text.has_value())
        return 0;

    // The tightest and the most generous of the readers' limits.
    keldor::XmlLimits preset;
    preset.maxNames = 1001;
    preset.maxReferences = 100000;
    preset.maxValueBytes = 4096;
    keldor::XmlLimits settings;

    for (const auto& limits : {preset, settings})
    {
        if (const auto fault = testing_helpers::valueTreeFault (*text, limits); fault.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", fault.toRawUTF8());
            std::abort();
        }

        if (const auto fault = testing_helpers::plainTreeFault (*text, limits); fault.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", fault.toRawUTF8());
            std::abort();
        }

        const auto tree = keldor::readXml (*text, limits);
        if (tree == nullptr)
            continue;

        const auto fault = testing_helpers::roundTripFault (*tree);
        if (fault.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", fault.toRawUTF8());
            std::abort();
        }
    }
    return 0;
}
