/*
 * Tests the window's file and folder choosers and its drag-and-drop of paths. Most tests build the
 * window with test::FakeDialogs, which records what it is asked (filters, start folders, notices)
 * and returns canned answers, so browse_file and browse_folder can be checked for what they put in
 * the path field and where they start. Two tests open Qt's own chooser through QtDialogs and close
 * it from a zero-delay timer, which fires once the modal dialog's event loop is running. The drop
 * tests send hand-built drag-enter and drop events to each part of the window that should take a
 * path.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <filesystem>

#include "support/test_support.hpp"
#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"

namespace quenwick {
namespace {

// One chooser case: which chooser opens, what the fake answers, and what the path field must hold
// afterwards.
struct ChooserCase {
    const char* name;
    bool folder;
    const char* answer;  // empty: the user cancels
    const char* expected_field;
};

// Names the case in test listings.
void PrintTo(const ChooserCase& c, std::ostream* out) { *out << c.name; }

class Choosers : public ::testing::TestWithParam<ChooserCase> {};

TEST_P(Choosers, AChoiceReplacesTheWholeFieldAndACancelLeavesIt) {
    const ChooserCase& c = GetParam();
    test::FakeDialogs::Record record;
    // Both answers are set so the same record serves either chooser; an empty answer stands for a
    // cancel.
    record.file_answer = record.folder_answer = QString::fromUtf8(c.answer);
    QuenwickGUI window(std::make_unique<test::FakeDialogs>(record));
    // The field holds text before the chooser opens, so a cancel that leaves it can be told apart
    // from a choice that clears it.
    window.path_entry->setText("typed before");

    c.folder ? window.browse_folder() : window.browse_file();

    // The expected text goes through toNativeSeparators because the window shows paths with the
    // platform's separators, for example backslashes on Windows.
    EXPECT_EQ(window.path_entry->text(),
              QDir::toNativeSeparators(QString::fromUtf8(c.expected_field)));
    if (!c.folder) {
        // The file chooser must be given exactly one filter string: missions first, then a
        // catch-all.
        ASSERT_EQ(record.filters.size(), 1u);
        EXPECT_EQ(record.filters[0], "Tarnel Mission (*.miz);;All files (*)");
    }
    // Neither a choice nor a cancel may raise a notice.
    EXPECT_TRUE(record.notices.empty());
}

// The last argument names each instance after its case, for example Window/Choosers.FileCancelled.
INSTANTIATE_TEST_SUITE_P(
    Window, Choosers,
    ::testing::Values(ChooserCase{"FileChosen", false, "/missions/dir one/a.miz",
                                  "/missions/dir one/a.miz"},
                      ChooserCase{"FileCancelled", false, "", "typed before"},
                      ChooserCase{"FolderChosen", true, "/missions/Ünïcode", "/missions/Ünïcode"},
                      ChooserCase{"FolderCancelled", true, "", "typed before"}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's own chooser, as the window opens it where the system has none: every column whole,
// and none past the view's right edge, once the folder's entries have come in.
TEST(QtChooser, OpensWithWholeColumns) {
    // One mission archive and one text file, both with long names, so that columns sized too
    // narrowly would show as cut.
    test::TempDir temp;
    const std::filesystem::path folder = temp / "Missions";
    std::filesystem::create_directory(folder);
    test::make_archive(folder / "Operation Nightfall, part two.miz",
                       {{"mission", test::mission_with_vpc}});
    test::write_file(folder / "notes about the campaign.txt", "plain text\n");

    bool checked = false;
    // A zero-delay timer fires only when the event loop runs, which happens inside the modal
    // chooser, so the lambda finds the dialog already open.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // If the modal widget is not a QFileDialog, nothing is checked and checked stays false,
        // which fails the last expectation.
        if (dialog == nullptr) return;
        // "treeView" is the object name of the detail view inside Qt's own dialog.
        auto* view = dialog->findChild<QTreeView*>("treeView");
        if (view != nullptr) {
            // The folder's model fills in asynchronously, so up to 10 seconds are allowed for both
            // entries to appear.
            const bool loaded = QTest::qWaitFor(
                [&] { return view->model()->rowCount(view->rootIndex()) == 2; }, 10000);
            QTest::qWait(200);  // the columns are fitted once the entries are in
            EXPECT_TRUE(loaded);
            const QAbstractItemView& rows = *view;
            const QHeaderView& header = *view->header();
            for (int column = 0; column < header.count(); ++column) {
                // A column is whole when its section is at least as wide as the widest content it
                // must show.
                EXPECT_GE(header.sectionSize(column), rows.sizeHintForColumn(column))
                    << "column " << column << " is cut";
            }
            // The header's total length must fit inside the viewport, so no column lies past the
            // right edge.
            EXPECT_LE(header.length(), view->viewport()->width());
            checked = true;
        }
        // Rejecting in every case lets choose_file return; a cancel yields an empty string.
        dialog->reject();
    });
    QtDialogs dialogs;
    EXPECT_EQ(
        dialogs.choose_file(nullptr, QString::fromStdString(folder.string()), "All files (*)"), "");
    EXPECT_TRUE(checked);
}

// Each chooser, opened and cancelled, leaves nothing in the user's settings: no file in the
// user's folders, and no state that Qt would read back.
TEST(QtChooser, WritesNoSettings) {
    test::TempDir home;
    const QByteArray home_before = qgetenv("HOME");
    const QByteArray config_before = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME point at an empty temporary folder, so anything the choosers store
    // would land there and be seen.
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
    const QString start = QString::fromStdString(home.path().string());
    QtDialogs dialogs;
    int cancelled = 0;
    // Each call arms one timer for the next dialog. It must be armed before the dialog call,
    // because that call blocks until the dialog closes.
    const auto cancel_when_open = [&] {
        QTimer::singleShot(0, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                static_cast<QDialog*>(dialog)->reject();
                ++cancelled;
            }
        });
    };
    cancel_when_open();
    EXPECT_EQ(dialogs.choose_file(nullptr, start, "Tarnel Mission (*.miz)"), "");
    cancel_when_open();
    EXPECT_EQ(dialogs.choose_folder(nullptr, start), "");
    cancel_when_open();
    EXPECT_EQ(dialogs.choose_save_file(nullptr, start + "/log.txt", "Text files (*.txt)"), "");
    // All three dialogs must have opened and been rejected.
    EXPECT_EQ(cancelled, 3);
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
    // Qt's dialog keeps its state under the QtProject organization in a FileDialog group; that
    // group must not exist.
    EXPECT_FALSE(QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                     .childGroups()
                     .contains(QStringLiteral("FileDialog")));
    // The environment is put back so later tests see the real home; XDG_CONFIG_HOME is removed
    // again if it was unset before.
    qputenv("HOME", home_before);
    if (config_before.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", config_before);
    }
}

// Where the choosers open: where the path field points, else where the last chooser closed,
// else the home folder.
struct StartCase {
    const char* name;
    const char* field;        // relative to a temporary folder holding "Missions/a.miz"
    const char* last_choice;  // an earlier folder choice, relative likewise; empty: none
    const char* expected;     // relative likewise; "~": the home folder
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class ChooserStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ChooserStart, FollowsThePathFieldThenTheLastChoice) {
    const StartCase& c = GetParam();
    test::TempDir temp;
    std::filesystem::create_directories(temp / "Missions");
    std::filesystem::create_directories(temp / "Earlier");
    test::write_file(temp / "Missions" / "a.miz", "");
    // Turns a relative test path into an absolute one under the temporary folder.
    const auto in_temp = [&](const char* relative) {
        return QDir(QString::fromStdString(temp.path().string())).filePath(relative);
    };
    test::FakeDialogs::Record record;
    QuenwickGUI window(std::make_unique<test::FakeDialogs>(record));
    // The earlier choice is made by a real browse_folder call answered by the fake, so the window
    // remembers it as it would a user's choice.
    if (*c.last_choice != 0) {
        record.folder_answer = in_temp(c.last_choice);
        window.browse_folder();
    }
    // An empty field is given as a null QString.
    window.path_entry->setText(*c.field == 0 ? QString() : in_temp(c.field));
    // Start folders recorded during setup are dropped, so only the two calls below are counted.
    record.start_folders.clear();

    window.browse_file();
    window.browse_folder();

    // cleanPath on both sides hides differences such as trailing separators or "./" pieces.
    const QString expected = QString(c.expected) == "~" ? QDir::homePath() : in_temp(c.expected);
    ASSERT_EQ(record.start_folders.size(), 2u);
    for (const QString& folder : record.start_folders) {
        EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(expected));
    }
}

// From these rows: a file path starts in its folder even when the file is gone; a path whose
// folder is missing falls back to the last choice; with neither a field nor a choice, the home
// folder is used.
INSTANTIATE_TEST_SUITE_P(
    Window, ChooserStart,
    ::testing::Values(StartCase{"Home", "", "", "~"},
                      StartCase{"TheFolder", "Missions", "Earlier", "Missions"},
                      StartCase{"TheFilesFolder", "Missions/a.miz", "", "Missions"},
                      StartCase{"AMissingFilesFolder", "Missions/gone.miz", "", "Missions"},
                      StartCase{"TheLastChoice", "nowhere/gone.miz", "Earlier", "Earlier"},
                      StartCase{"TheLastChoiceOverAnEmptyField", "", "Earlier", "Earlier"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sends a drag over the target and drops it there, as a file manager does, offering a move
// first. Returns the action the drop was taken with, or IgnoreAction.
Qt::DropAction drag_and_drop(QWidget& target, const QMimeData& mime,
                             Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction) {
    const QPoint where(5, 5);
    QDragEnterEvent enter(where, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    // A target that ignores the enter event gets no drop, as with a real drag.
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(where), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    // The proposed action is Move, so a result of CopyAction shows that the target switched to
    // copy itself.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(&target, &drop);
    // The action is read back after sending, since the receiver may change it.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

enum class Target { window, label, path_field, log };

std::string target_name(const ::testing::TestParamInfo<Target>& info);
// A TestParamInfo built with index 0 is enough, since target_name reads only the parameter.
void PrintTo(Target target, std::ostream* out) { *out << target_name({target, 0}); }

class Drops : public ::testing::TestWithParam<Target> {
protected:
    // record is declared before window, and members are built in declaration order, so record
    // exists when the fake dialogs are given it.
    Drops() : window(std::make_unique<test::FakeDialogs>(record)) { window.show(); }

    QWidget& target() {
        switch (GetParam()) {
            case Target::window:
                return window;
            case Target::label:
                // The first QLabel among the window's children stands for every label.
                return *window.findChildren<QLabel*>().front();
            case Target::path_field:
                return *window.path_entry;
            case Target::log:
                // A text edit takes its drag events on its viewport, not on the edit itself.
                return *window.log_area->viewport();
        }
        // Reached only for a value outside the enum.
        return window;
    }

    test::FakeDialogs::Record record;
    QuenwickGUI window;
};

TEST_P(Drops, AFileOrFolderFromTheFileManagerBecomesThePath) {
    window.path_entry->setText("typed before");
    window.log_area->setPlainText("log before");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/home/user/Missions/a b.miz")});
    // A text copy of the URL rides along: the log must keep its text, and the field must get the
    // local path with %20 decoded to a space.
    mime.setText("file:///home/user/Missions/a%20b.miz");

    // A copy, never a move: the dragged file stays where it is.
    EXPECT_EQ(drag_and_drop(target(), mime), Qt::CopyAction);

    EXPECT_EQ(window.path_entry->text(), QDir::toNativeSeparators("/home/user/Missions/a b.miz"));
    EXPECT_EQ(window.log_area->toPlainText(), "log before");
    EXPECT_EQ(window.mod_name_entry->text(), "VPC_Objects, Civil_Objects");
}

TEST_P(Drops, ADragWithoutALocalPathLeavesThePathAlone) {
    window.path_entry->setText("typed before");
    QMimeData mime;
    // A remote URL has no local file; what the helper returns is not checked, only that the field
    // is untouched.
    mime.setUrls({QUrl("https://example.com/a.miz")});
    drag_and_drop(target(), mime);
    EXPECT_EQ(window.path_entry->text(), "typed before");
}

TEST_P(Drops, AFileOfferedOnlyAsAMoveIsRefused) {
    window.path_entry->setText("typed before");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/home/user/Missions/a.miz")});
    // Offered only a move, the target cannot take a copy, so it refuses the drop and the field is
    // left alone.
    EXPECT_EQ(drag_and_drop(target(), mime, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_EQ(window.path_entry->text(), "typed before");
}

std::string target_name(const ::testing::TestParamInfo<Target>& info) {
    switch (info.param) {
        case Target::window:
            return "Window";
        case Target::label:
            return "Label";
        case Target::path_field:
            return "PathField";
        case Target::log:
            return "Log";
    }
    // Reached only for a value outside the enum.
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Window, Drops,
                         ::testing::Values(Target::window, Target::label, Target::path_field,
                                           Target::log),
                         target_name);

}  // namespace
}  // namespace quenwick
