// The log's address filter, which every log line goes through, over the length of the line: a
// user part of that length (each of its characters may end the user information), the same
// length in an address's path, and a line of many addresses. The time must grow with the length
// alone: the sizes run at quadrupling lengths with a fitted complexity.
#include "platform/Log.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String longUserPart (int length)
{
    return "Update check failed: no answer from http://" + juce::String::repeatedString ("a", length) +
           "@127.0.0.1:9/u";
}

juce::String longPath (int length)
{
    return "Update check failed: no answer from http://127.0.0.1:9/" + juce::String::repeatedString ("a", length);
}

juce::String manyAddresses (int length)
{
    const juce::String one ("http://u:p@h/x ");
    return juce::String::repeatedString (one, juce::jmax (1, length / one.length()));
}

void filter (benchmark::State& state, juce::String (*make) (int))
{
    const auto text = make ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (halvik::log::withoutUserInformation (text));

    state.SetComplexityN ((int64_t) text.length());
    state.counters["chars"] = (double) text.length();
}

void userPart (benchmark::State& state)
{
    filter (state, longUserPart);
}
void path (benchmark::State& state)
{
    filter (state, longPath);
}
void addresses (benchmark::State& state)
{
    filter (state, manyAddresses);
}

void loggedAddress (benchmark::State& state)
{
    const auto address = "http://" + juce::String::repeatedString ("a", (int) state.range (0)) + "@127.0.0.1:9/u";

    for (auto _ : state)
        benchmark::DoNotOptimize (halvik::log::loggedAddress (address));

    state.SetComplexityN ((int64_t) address.length());
}
} // namespace

BENCHMARK (userPart)->RangeMultiplier (4)->Range (1 << 10, 1 << 20)->Unit (benchmark::kMicrosecond)->Complexity();
BENCHMARK (path)->RangeMultiplier (4)->Range (1 << 10, 1 << 20)->Unit (benchmark::kMicrosecond)->Complexity();
BENCHMARK (addresses)->RangeMultiplier (4)->Range (1 << 10, 1 << 20)->Unit (benchmark::kMicrosecond)->Complexity();
BENCHMARK (loggedAddress)->RangeMultiplier (4)->Range (1 << 10, 1 << 20)->Unit (benchmark::kMicrosecond)->Complexity();
