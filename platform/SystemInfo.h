#pragma once

#include <juce_core/juce_core.h>

namespace halvik::log
{

/** What the support lines tell about the machine: processor brand and features, core and
    thread counts and physical memory, read from the processor itself where the OS allows. */
struct SystemInfo
{
    juce::String cpuBrand;
    bool avx2 = false;
    int cores = 0;
    int threads = 0;
    int memoryMegabytes = 0;
};

/** This machine's figures. */
SystemInfo systemInfo();

/** The processor's brand string (the 48 characters of the extended brand leaves), trimmed;
    where the processor has none, the operating system's model name. */
juce::String cpuBrand();

/** "CPU: <brand>, <cores> cores / <threads> threads[, AVX2]; RAM <GB with one decimal> GB". */
juce::String cpuLine (const SystemInfo& info);

} // namespace halvik::log
