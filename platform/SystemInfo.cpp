/*
 * Gathers the machine figures for the support log. On x86 builds the processor brand is read from
 * the CPUID brand leaves; on other builds, or when those leaves are absent, it comes from the
 * operating system. The remaining figures come from juce::SystemStats, and cpuLine formats them
 * into one line.
 */
#include "platform/SystemInfo.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <cpuid.h>
 #define HALVIK_HAS_CPUID 1
#else
 #define HALVIK_HAS_CPUID 0
#endif

#include <array>
#include <cstring>

namespace halvik::log
{
namespace
{
    juce::String brandFromCpuid()
    {
#if HALVIK_HAS_CPUID
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;

        // Leaf 0x80000000 returns the highest extended leaf in eax. Below 0x80000004 the three
        // brand leaves are not all present, so the empty result makes cpuBrand fall back to the OS
        // model name.
        if (__get_cpuid (0x80000000u, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000004u)
            return {};

        // Three leaves of four 32-bit registers give 48 bytes; the extra zero keeps the array
        // terminated.
        std::array<char, 49> brand {};

        for (unsigned int leaf = 0; leaf < 3; ++leaf)
        {
            __get_cpuid (0x80000002u + leaf, &eax, &ebx, &ecx, &edx);
            const unsigned int words[] = { eax, ebx, ecx, edx };
            std::memcpy (brand.data() + 16 * leaf, words, sizeof (words));
        }

        // The leaves hold ASCII padded with NULs; anything else is not a brand text.
        juce::String text;
        for (const auto c : brand)
            if (c >= 32 && c < 127)
                text += c;

        return text.trim();
#else
        return {};
#endif
    }
} // namespace

juce::String cpuBrand()
{
    const auto brand = brandFromCpuid();
    return brand.isNotEmpty() ? brand : juce::SystemStats::getCpuModel().trim();
}

SystemInfo systemInfo()
{
    SystemInfo info;
    info.cpuBrand = cpuBrand();
    info.avx2 = juce::SystemStats::hasAVX2();
    info.cores = juce::SystemStats::getNumPhysicalCpus();
    info.threads = juce::SystemStats::getNumCpus();
    info.memoryMegabytes = juce::SystemStats::getMemorySizeInMegabytes();
    return info;
}

juce::String cpuLine (const SystemInfo& info)
{
    // Example: 8 cores, 16 threads with AVX2 and 16384 MB give "CPU: <brand>, 8 cores / 16
    // threads, AVX2; RAM 16.0 GB".
    return "CPU: " + info.cpuBrand + ", " + juce::String (info.cores) + " cores / " + juce::String (info.threads)
           + " threads" + (info.avx2 ? ", AVX2" : "") + "; RAM "
           + juce::String ((double) info.memoryMegabytes / 1024.0, 1) + " GB";
}

} // namespace halvik::log
