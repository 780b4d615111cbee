/*
 * Checks that two shared services stay sound under concurrent first use. In the first test, eight
 * threads each log 400 long lines at once. Then the current log file and up to two rotated ones
 * are read back. Every line must be whole and well formed, every thread/number pair must appear,
 * and the count must match exactly. In the second test, six threads make the first call to
 * `factoryBank()` together, and all of them must get the same object holding 68 presets.
 */
#include "platform/FactoryBank.h"
#include "platform/Log.h"
#include "tests/platform/ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

namespace
{
TEST (LogThreads, ConcurrentWritersProduceWholeLinesOnly)
{
    testing_helpers::ScopedConfigHome home;
    constexpr int writers = 8, linesEach = 400;
    const auto padding = juce::String::repeatedString ("abcdefgh", 50); // ~430-byte lines: one rotation

    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
        threads.emplace_back (
            [t, &padding]
            {
                for (int n = 0; n < linesEach; ++n)
                    halvik::log::write ("t" + juce::String (t) + " n" + juce::String (n) + " " + padding);
            });
    for (auto& thread : threads)
        thread.join();

    // A line torn or interleaved by another writer breaks this match. The thread number is matched
    // as one digit, which holds only while `writers` stays below ten, and the padding must appear
    // exactly 50 times.
    const std::regex wholeLine ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} t(\\d) n(\\d+) (abcdefgh){50}$");
    std::vector<std::vector<bool>> seen (writers, std::vector<bool> (linesEach, false));
    int total = 0;

    // Files are read oldest rotation first. A file that does not exist is skipped, so a run that
    // rotated fewer than two times still passes.
    for (const auto& name : { halvik::log::rotatedName (2), halvik::log::rotatedName (1), juce::String ("brimel.log") })
    {
        const auto file = halvik::log::logsFolder().getChildFile (name);
        if (! file.existsAsFile())
            continue;

        EXPECT_LE (file.getSize(), halvik::log::maxLogBytes) << name;
        const auto text = file.loadFileAsString();
        // A file must end with a line feed, so a half-written last line fails. The final character
        // is dropped before splitting, so no empty token is produced after it.
        ASSERT_TRUE (text.endsWithChar ('\n')) << name;

        for (const auto& line : juce::StringArray::fromTokens (text.dropLastCharacters (1), "\n", ""))
        {
            std::smatch match;
            const auto s = line.toStdString();
            ASSERT_TRUE (std::regex_match (s, match, wholeLine)) << s.substr (0, 80);
            seen[(size_t) std::stoi (match[1])][(size_t) std::stoi (match[2])] = true;
            ++total;
        }
    }

    // The exact total, together with every pair being seen, means no line was lost and none was
    // written twice.
    EXPECT_EQ (total, writers * linesEach);
    for (int t = 0; t < writers; ++t)
        for (int n = 0; n < linesEach; ++n)
            EXPECT_TRUE (seen[(size_t) t][(size_t) n]) << t << "/" << n;
}

TEST (FactoryBankThreads, FirstUseFromSeveralThreadsBuildsOneBank)
{
    // Each thread stores the address it was given, so the checks below can show that every thread
    // got one and the same bank.
    std::vector<const std::vector<keldor::presets::FactoryPreset>*> seen (6, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([i, &seen] { seen[i] = &keldor::presets::factoryBank(); });
    for (auto& thread : threads)
        thread.join();

    for (const auto* bank : seen)
    {
        EXPECT_EQ (bank, seen.front());
        EXPECT_EQ (bank->size(), 68u);
    }
}
} // namespace
