/*
 * Checks start_path, which turns the program's argument list into a path to pre-fill, through a
 * table of cases run as a parameterised test, then checks the window's set_path_text with a real
 * archive. The cases show that only one non-empty argument after the program name yields a path,
 * returned as given, with spaces and non-Latin letters intact. No argument, an empty one or two
 * arguments give none. The window test sets the path and shows the window, then checks that the
 * path stands in the field and that no run, log line, notice or backup has come of it.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "support/test_support.hpp"
#include "window/quenwick_gui.hpp"
#include "window/start_path.hpp"
#include "window_fixtures.hpp"

namespace quenwick {
namespace {

struct StartPathCase {
    const char* name;
    QStringList arguments;
    std::optional<QString> path;
};

// Lets failure messages name the case instead of dumping its bytes.
void PrintTo(const StartPathCase& c, std::ostream* out) { *out << c.name; }

class StartPath : public ::testing::TestWithParam<StartPathCase> {};

TEST_P(StartPath, IsTheOneArgumentAlone) {
    EXPECT_EQ(start_path(GetParam().arguments), GetParam().path);
}

// The final lambda names each instance after its case, so the names must stay valid test-name
// characters such as letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Entry, StartPath,
    ::testing::Values(
        StartPathCase{"none", {QStringLiteral("quenwick.exe")}, std::nullopt},
        StartPathCase{
            "a_file",
            {QStringLiteral("quenwick.exe"), QStringLiteral(u"C:\\Миссии\\Op Ironhand.miz")},
            QStringLiteral(u"C:\\Миссии\\Op Ironhand.miz")},
        StartPathCase{"a_folder_with_spaces",
                      {QStringLiteral("quenwick.exe"), QStringLiteral("D:\\Saved Games\\Missions")},
                      QStringLiteral("D:\\Saved Games\\Missions")},
        StartPathCase{"an_empty_one", {QStringLiteral("quenwick.exe"), QString()}, std::nullopt},
        StartPathCase{
            "two",
            {QStringLiteral("quenwick.exe"), QStringLiteral("a.miz"), QStringLiteral("b.miz")},
            std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The path is only filled in: no run starts, nothing is read or written, until Start.
TEST(StartPathInTheWindow, FillsThePathFieldAndStartsNothing) {
    test::TempDir dir;
    const auto archive = dir.path() / "Op.miz";
    test::make_archive(archive, {{"mission", test::mission_with_vpc}});
    test::FakeDialogs::Record record;
    QuenwickGUI window(std::make_unique<test::FakeDialogs>(record));
    const QString path = QString::fromStdString(archive.string());
    window.set_path_text(path);
    window.show();
    // Lets queued events run, so any run that setting the path might start gets its chance to
    // begin before the checks.
    QCoreApplication::processEvents();

    EXPECT_EQ(window.path_entry->text().toStdString(), archive.string());
    EXPECT_FALSE(window.run_in_progress());
    EXPECT_TRUE(window.start_btn->isEnabled());
    EXPECT_TRUE(window.log_area->toPlainText().isEmpty());
    EXPECT_TRUE(record.notices.empty());
    // A run that touched the archive would have left this backup beside it.
    EXPECT_FALSE(std::filesystem::exists(archive.string() + ".backup"));
}

}  // namespace
}  // namespace quenwick
