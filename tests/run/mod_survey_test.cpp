/*
 * Tests survey_required_mods, which reads the archives a run would take from a folder or a single
 * file and reports each archive's mods, a count of archives per mod, failures, progress and
 * stopping, without writing anything. Each test gets a fresh TempDir from the Survey fixture, and
 * three_archives fills it with two good missions, one .miz that is no zip, and two files a run
 * skips.
 */
#include "run/mod_survey.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf8_path.hpp"
#include "run/run_fixtures.hpp"
#include "support/test_support.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class Survey : public ::testing::Test {
protected:
    TempDir dir;
    // Of the five files only a.miz, B.MIZ and broken.miz are taken, so the extension match ignores
    // case and an unreadable archive is still listed.
    void three_archives() {
        write_miz(dir / "a.miz", mission_with_vpc);
        write_miz(dir / "B.MIZ", mission_with_vpc);
        write_file(dir / "broken.miz", "not a zip archive");
        write_file(dir / "notes.txt", "not an archive");
        write_miz(dir / "a.miz.backup", mission_with_vpc);  // not taken by a run either
    }
};

TEST_F(Survey, ReadsTheArchivesARunTakesAndCountsEachMod) {
    three_archives();
    const ModSurvey survey = survey_required_mods(dir.path());

    std::vector<std::string> names;
    for (const ArchiveMods& a : survey.archives)
        names.push_back(path_to_utf8(a.archive.filename()));
    // The expected order is the folder's listing order, not a sorted one, so it is computed rather
    // than written out.
    EXPECT_THAT(names,
                ElementsAreArray(in_listing_order(dir.path(), {"a.miz", "B.MIZ", "broken.miz"})));
    for (const ArchiveMods& a : survey.archives) {
        if (a.archive.filename() == "broken.miz") {
            EXPECT_THAT(a.mods.status, StartsWith("Error: "));
        } else {
            EXPECT_THAT(a.mods.names, ElementsAre("VPC_Objects"));
        }
    }
    // broken.miz adds no mod but counts once in failed(), so VPC_Objects totals two archives, not
    // three.
    ASSERT_EQ(survey.totals.size(), 1u);
    EXPECT_EQ(survey.totals[0].name, "VPC_Objects");
    EXPECT_EQ(survey.totals[0].archives, 2u);
    EXPECT_EQ(survey.failed(), 1u);
    EXPECT_EQ(survey.status, "");
    EXPECT_FALSE(survey.stopped);
    EXPECT_FALSE(fs::exists(dir / "B.MIZ.backup"));  // nothing is written

    const ModSurvey one = survey_required_mods(dir / "a.miz");
    ASSERT_EQ(one.archives.size(), 1u);
    EXPECT_TRUE(survey_required_mods(dir / "notes.txt").archives.empty());
}

TEST_F(Survey, ReportsProgressAndStopsWhenAsked) {
    three_archives();
    std::vector<std::string> calls;
    const ModSurvey all = survey_required_mods(
        dir.path(), [&](std::size_t read, std::size_t total, const fs::path& next) {
            calls.push_back(std::to_string(read) + "/" + std::to_string(total) + " " +
                            path_to_utf8(next.filename()));
            return true;
        });
    const std::vector<std::string> order =
        in_listing_order(dir.path(), {"a.miz", "B.MIZ", "broken.miz"});
    // The callback comes before each archive with the count read so far, then once more at 3/3
    // with an empty next path, whose filename prints as nothing.
    EXPECT_THAT(calls,
                ElementsAre("0/3 " + order[0], "1/3 " + order[1], "2/3 " + order[2], "3/3 "));

    const ModSurvey stopped = survey_required_mods(
        dir.path(), [](std::size_t read, std::size_t, const fs::path&) { return read < 1; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.archives.size(), 1u);
}

TEST_F(Survey, AFolderThatCannotBeListedIsAnError) {
    const ModSurvey survey = survey_required_mods(dir / "nowhere");
    EXPECT_THAT(survey.status, StartsWith("Error: Cannot list the folder '" +
                                          path_to_utf8(dir / "nowhere") + "': "));
    EXPECT_THAT(survey.archives, IsEmpty());
}

}  // namespace
}  // namespace quenwick::test
