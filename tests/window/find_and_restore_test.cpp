// Find Mods and Restore Backups, driven as a user drives them.
#include <gtest/gtest.h>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "window/mod_choice_dialog.hpp"
#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

// A mission requiring A-4E-C and VPC_Objects, so its archive shares VPC_Objects with the mission
// in a.miz and adds a mod of its own.
const std::string mission_with_a4 =
    "mission = \n"
    "{\n"
    "    [\"requiredModules\"] = \n"
    "    {\n"
    "        [\"A-4E-C\"] = \"A-4E-C\",\n"
    "        [\"VPC_Objects\"] = \"VPC_Objects\",\n"
    "    }, -- end of [\"requiredModules\"]\n"
    "} -- end of mission\n";

// Each test gets a Missions folder holding two readable archives and one file that is not a ZIP,
// with the path field pointing at it, and a shown window so that clicks and enabled states behave
// as on screen.
class FindAndRestore : public ::testing::Test {
protected:
    FindAndRestore() : window(std::make_unique<test::FakeDialogs>(record)) {
        window.show();
        // temp is declared before folder, so by the time this body runs, folder has already been
        // built from it.
        fs::create_directory(folder);
        test::make_archive(folder / "a.miz", {{"mission", test::mission_with_vpc}});
        test::make_archive(folder / "b.miz", {{"mission", mission_with_a4}});
        test::write_file(folder / "broken.miz", "not a ZIP archive");
        // path_to_utf8 keeps a non-ASCII temporary path intact on its way into the QString.
        window.path_entry->setText(QString::fromStdString(path_to_utf8(folder)));
    }

    bool wait_for_the_worker() {
        // Spins the event loop until the window reports no run, for at most 60 seconds; false
        // means the wait timed out.
        return QTest::qWaitFor([&] { return !window.run_in_progress(); }, 60000);
    }

    test::TempDir temp;
    const fs::path folder = temp / "Missions";
    test::FakeDialogs::Record record;
    QuenwickGUI window;
};

// Takes a copy, leaving the caller's list unchanged; it is used where the order of archive names
// is not fixed.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

TEST_F(FindAndRestore, FindModsOffersEveryModWithItsArchivesAndOkFillsTheField) {
    window.mod_name_entry->setText("VPC_Objects, Not_There");
    // What the fake returns when the dialog is answered with OK: these two names checked.
    record.mods_answer = QStringList{"A-4E-C", "Other_Mod"};
    std::vector<bool> buttons_on_during_scan;
    // Each progress step records whether any of the three buttons was on; the loop further down
    // requires that none was.
    QObject::connect(window.progress, &QProgressBar::valueChanged, [&](int) {
        buttons_on_during_scan.push_back(window.start_btn->isEnabled() ||
                                         window.find_mods_btn->isEnabled() ||
                                         window.restore_btn->isEnabled());
    });

    QTest::mouseClick(window.find_mods_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());

    ASSERT_EQ(record.mod_choices.size(), 1u);
    const ModChoice& choice = record.mod_choices[0];
    // The unreadable archive is counted apart, never as one read.
    EXPECT_EQ(choice.archives, 2u);
    EXPECT_EQ(choice.counts(), "2 archive(s) read; 1 could not be read.");
    ASSERT_EQ(choice.mods.size(), 3u);
    // Formats one offered mod as its label plus a check mark, for example "VPC_Objects — 2 of 2
    // archives [x]".
    const auto mod = [&](std::size_t i) {
        return choice.label(choice.mods[i]) + (choice.mods[i].checked ? " [x]" : " [ ]");
    };
    // Sorted without regard to case; the names already in the field are checked.
    EXPECT_EQ(mod(0), "A-4E-C — 1 of 2 archives [ ]");
    EXPECT_EQ(mod(1), "Other_Mod — 1 of 2 archives [ ]");
    EXPECT_EQ(mod(2), "VPC_Objects — 2 of 2 archives [x]");
    EXPECT_EQ(choice.mods[0].archive_names, QStringList{"b.miz"});
    EXPECT_EQ(choice.mods[1].archive_names, QStringList{"a.miz"});
    // A mod's archive names come in no fixed order, hence the sort.
    EXPECT_EQ(sorted(choice.mods[2].archive_names), (QStringList{"a.miz", "b.miz"}));
    ASSERT_EQ(choice.unreadable.size(), 1u);
    EXPECT_EQ(choice.unreadable[0].archive, "broken.miz");
    // An archive that cannot be read is listed with a status that begins "Error: ".
    EXPECT_TRUE(choice.unreadable[0].status.startsWith("Error: "));

    // OK with A-4E-C and Other_Mod checked replaces the whole field, so VPC_Objects and Not_There
    // drop out.
    EXPECT_EQ(window.mod_name_entry->text(), "A-4E-C, Other_Mod");
    EXPECT_EQ(window.mode_var->checkedId(), 2);
    EXPECT_FALSE(buttons_on_during_scan.empty());
    for (bool on : buttons_on_during_scan) EXPECT_FALSE(on);
    EXPECT_TRUE(window.start_btn->isEnabled());
    EXPECT_TRUE(window.find_mods_btn->isEnabled());
    // Nothing was written, and the log is the user's as before.
    EXPECT_FALSE(fs::exists(folder / "a.miz.backup"));
    EXPECT_EQ(window.log_area->toPlainText(), "");
}

// OK with the checks as the dialog offered them keeps every name of the field, those the scan
// did not find too.
TEST_F(FindAndRestore, OkWithNothingCheckedOrClearedLeavesTheField) {
    window.mod_name_entry->setText("VPC_Objects, Not_There");
    // The answer matches what was already checked; Not_There, which the scan never offered, must
    // stay in the field.
    record.mods_answer = QStringList{"VPC_Objects"};
    QTest::mouseClick(window.find_mods_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    ASSERT_EQ(record.mod_choices.size(), 1u);
    EXPECT_EQ(window.mod_name_entry->text(), "VPC_Objects, Not_There");
}

TEST_F(FindAndRestore, CancelLeavesTheField) {
    // The record's default mods answer is taken as Cancel; the field keeps the text it had before
    // the scan.
    QTest::mouseClick(window.find_mods_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    ASSERT_EQ(record.mod_choices.size(), 1u);
    EXPECT_EQ(window.mod_name_entry->text(), "VPC_Objects, Civil_Objects");
    EXPECT_EQ(window.mode_var->checkedId(), 2);
}

TEST_F(FindAndRestore, RadicalTurnsTheModListAndFindModsOffAndKeepsTheText) {
    // Button 1 is Radical: it turns off both the mod field and Find Mods.
    QTest::mouseClick(window.mode_var->button(1), Qt::LeftButton);
    EXPECT_FALSE(window.mod_name_entry->isEnabled());
    EXPECT_FALSE(window.find_mods_btn->isEnabled());
    EXPECT_EQ(window.mod_name_entry->text(), "VPC_Objects, Civil_Objects");
    // A click on a disabled button does nothing, so no scan starts.
    QTest::mouseClick(window.find_mods_btn, Qt::LeftButton);
    EXPECT_FALSE(window.run_in_progress());

    // A run does not turn them back on at its end while Radical is chosen.
    window.start_btn->click();
    ASSERT_TRUE(wait_for_the_worker());
    EXPECT_TRUE(window.restore_btn->isEnabled());
    EXPECT_FALSE(window.find_mods_btn->isEnabled());
    EXPECT_FALSE(window.mod_name_entry->isEnabled());

    QTest::mouseClick(window.mode_var->button(2), Qt::LeftButton);
    EXPECT_TRUE(window.mod_name_entry->isEnabled());
    EXPECT_TRUE(window.find_mods_btn->isEnabled());
    EXPECT_EQ(window.mod_name_entry->text(), "VPC_Objects, Civil_Objects");
    // No Find Mods dialog was opened at any point in this test.
    EXPECT_TRUE(record.mod_choices.empty());
}

// The real dialog, answered by pressing one of its buttons and then OK once it is open.
std::optional<QStringList> answer_mod_choice(const ModChoice& choice, const QString& press,
                                             QTreeWidget** shown = nullptr) {
    // Queued before the dialog runs so that it fires inside the dialog's event loop. The captures
    // by reference stay valid because run_mod_choice_dialog returns only after the lambda has
    // pressed OK.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        const auto buttons = dialog->findChildren<QPushButton*>();
        // Buttons are matched on their full text, including the & that marks the shortcut, for
        // example "Select &all".
        const auto pressed = std::find_if(buttons.begin(), buttons.end(),
                                          [&](QPushButton* b) { return b->text() == press; });
        if (pressed != buttons.end()) {
            if (shown != nullptr) *shown = dialog->findChild<QTreeWidget*>("mods");
            // The rows are checked only when the caller asks for the tree, that is, on the first
            // call.
            if (shown != nullptr && *shown != nullptr) {
                // The rows as they stood before the press.
                EXPECT_EQ((*shown)->topLevelItemCount(), 3);
                // Row three, VPC_Objects, has one child per archive, and its tooltip lists the
                // archives one per line.
                EXPECT_EQ((*shown)->topLevelItem(2)->childCount(), 2);
                EXPECT_EQ((*shown)->topLevelItem(2)->child(1)->text(0), "b.miz");
                EXPECT_EQ((*shown)->topLevelItem(2)->toolTip(0), "a.miz\nb.miz");
                // Row two, Other_Mod, starts checked, as the ModChoice set it.
                EXPECT_EQ((*shown)->topLevelItem(1)->checkState(0), Qt::Checked);
            }
            (*pressed)->click();
        } else {
            ADD_FAILURE() << "no button " << press.toStdString();
        }
        // OK is pressed after the chosen button in every case, even when no button matched, so the
        // dialog always closes.
        box->button(QDialogButtonBox::Ok)->click();
    });
    return run_mod_choice_dialog(nullptr, choice);
}

TEST(ModChoiceDialog, SelectAllAndSelectNoneCheckEveryModOrNone) {
    ModChoice choice;
    choice.archives = 2;
    // Only Other_Mod starts checked, so Select all and Select none each change at least one row.
    choice.mods = {{"A-4E-C", 1, false, {"b.miz"}},
                   {"Other_Mod", 1, true, {"a.miz"}},
                   {"VPC_Objects", 2, false, {"a.miz", "b.miz"}}};
    QTreeWidget* tree = nullptr;
    EXPECT_EQ(answer_mod_choice(choice, "Select &all", &tree),
              (QStringList{"A-4E-C", "Other_Mod", "VPC_Objects"}));
    EXPECT_NE(tree, nullptr);
    // Select none yields an empty list, not nullopt, because OK was still pressed.
    EXPECT_EQ(answer_mod_choice(choice, "Select &none"), QStringList());
}

// With nothing to choose the dialog says so and offers only Close; Enter changes nothing.
TEST(ModChoiceDialog, WithNothingToChooseOffersOnlyClose) {
    ModChoice choice;
    choice.archives = 2;
    QStringList buttons;
    QString heading;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // Only visible buttons count, with the shortcut & removed so that "Close" compares
            // plainly.
            if (button->isVisible()) buttons.append(button->text().remove(QLatin1Char('&')));
        }
        for (const QLabel* label : dialog->findChildren<QLabel*>()) heading += label->text();
        // Enter must close the dialog; if it does not, Escape closes it so the test can go on.
        QTest::keyClick(dialog, Qt::Key_Enter);
        if (QApplication::activeModalWidget() == dialog) {
            ADD_FAILURE() << "Enter did not close the dialog";
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    // A dialog closed with nothing to choose gives no answer at all.
    EXPECT_EQ(run_mod_choice_dialog(nullptr, choice), std::nullopt);
    EXPECT_EQ(buttons, QStringList{"Close"});
    EXPECT_EQ(heading,
              "2 archive(s) read. None of them requires a mod: there is nothing to "
              "choose.");
}

// The bar tells what a scan is doing, and where a stopped one stopped; never a count that reads
// like a cleaning's.
TEST_F(FindAndRestore, TheBarSaysWhatTheScanReadsAndWhereItStopped) {
    QStringList shown;
    // Only the first scan is recorded and stopped; the flag is cleared before the second one.
    bool first_scan = true;
    QObject::connect(window.progress, &QProgressBar::valueChanged, [&](int value) {
        if (!first_scan) return;
        shown.append(window.progress->text());
        // Stop is pressed once one archive has been read, so exactly two texts are shown: 0 of 3,
        // then 1 of 3.
        if (value == 1) QTest::mouseClick(window.stop_btn, Qt::LeftButton);
    });
    QTest::mouseClick(window.find_mods_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    EXPECT_TRUE(record.mod_choices.empty());
    EXPECT_TRUE(record.notices.empty());
    EXPECT_EQ(shown,
              (QStringList{"Reading 0 of 3 archives\u2026", "Reading 1 of 3 archives\u2026"}));
    // After the stop, the bar keeps where the scan stopped.
    EXPECT_EQ(window.progress->text(), "Stopped: 1 of 3 archives read");

    // A scan that is not stopped leaves the bar empty; a run counts on it again.
    first_scan = false;
    QTest::mouseClick(window.find_mods_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    EXPECT_EQ(window.progress->text(), "");
    window.start_btn->click();
    ASSERT_TRUE(wait_for_the_worker());
    // A run shows a plain count over the three files in the folder, 3 / 3.
    EXPECT_EQ(window.progress->text(), "3 / 3");
}

TEST_F(FindAndRestore, StopEndsAScanWithoutADialog) {
    QObject::connect(window.progress, &QProgressBar::valueChanged, [&](int value) {
        // The same stop after one archive, this time checking that no dialog or notice follows.
        if (value == 1) QTest::mouseClick(window.stop_btn, Qt::LeftButton);
    });
    QTest::mouseClick(window.find_mods_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    EXPECT_TRUE(record.mod_choices.empty());
    EXPECT_TRUE(record.notices.empty());
    // Once the scan has ended, Find Mods is on again and Stop is off.
    EXPECT_TRUE(window.find_mods_btn->isEnabled());
    EXPECT_FALSE(window.stop_btn->isEnabled());
}

TEST_F(FindAndRestore, RestoreAfterARunGivesBackTheOriginalBytes) {
    const std::string a_before = test::read_file(folder / "a.miz");
    const std::string b_before = test::read_file(folder / "b.miz");
    window.mode_var->button(1)->setChecked(true);  // Radical: every archive is rewritten
    window.start_btn->click();
    ASSERT_TRUE(wait_for_the_worker());
    // Confirms that the run did change both archives, so the restore below has something to undo.
    ASSERT_NE(test::read_file(folder / "a.miz"), a_before);
    ASSERT_NE(test::read_file(folder / "b.miz"), b_before);

    // The first confirmation is answered No.
    record.ask_answer = false;
    QTest::mouseClick(window.restore_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    ASSERT_EQ(record.questions.size(), 1u);
    // The count is 3: the question covers broken.miz as well as the two archives.
    EXPECT_EQ(record.questions[0],
              "Restore 3 archive(s) from their backups? Their current contents will be replaced.");
    EXPECT_NE(test::read_file(folder / "a.miz"), a_before) << "No restores nothing";

    record.ask_answer = true;
    QTest::mouseClick(window.restore_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    EXPECT_EQ(test::read_file(folder / "a.miz"), a_before);
    EXPECT_EQ(test::read_file(folder / "b.miz"), b_before);
    const QString log = window.log_area->toPlainText();
    EXPECT_TRUE(log.contains("Restoring: a.miz\n-> Restored from a.miz.backup\n"))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith("--- Restore completed ---\n"));
    // The last of the two notices comes from the restore.
    ASSERT_EQ(record.notices.size(), 2u);
    EXPECT_EQ(record.notices[1].title, "Finished");
    EXPECT_TRUE(window.restore_btn->isEnabled());
    EXPECT_TRUE(window.start_btn->isEnabled());
}

TEST_F(FindAndRestore, RestoreOffersTheFirstOriginalsWhenThereAreAny) {
    const std::string a_before = test::read_file(folder / "a.miz");
    window.start_btn->click();  // Targeted: a.miz.backup holds the original
    ASSERT_TRUE(wait_for_the_worker());
    window.mode_var->button(1)->setChecked(true);
    window.start_btn->click();  // Radical: that backup is kept as a.miz.original
    ASSERT_TRUE(wait_for_the_worker());
    ASSERT_TRUE(fs::exists(folder / "a.miz.original"));
    const std::string a_cleaned = test::read_file(folder / "a.miz");

    record.choose_answer = -1;  // Cancel
    QTest::mouseClick(window.restore_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    ASSERT_EQ(record.choices.size(), 1u);
    // The user is offered two buttons, with shortcuts on B and O.
    EXPECT_EQ(record.choices[0], (QStringList{"&Backups", "&Originals"}));
    EXPECT_TRUE(record.questions.back().startsWith("Restore from the backups (3,"))
        << record.questions.back().toStdString();
    // Every archive comes back as first found: from its backup where it has no original.
    EXPECT_TRUE(record.questions.back().contains("originals (3,"));
    EXPECT_EQ(test::read_file(folder / "a.miz"), a_cleaned) << "Cancel restores nothing";

    record.choose_answer = 1;  // Originals
    QTest::mouseClick(window.restore_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_for_the_worker());
    EXPECT_EQ(test::read_file(folder / "a.miz"), a_before);
    const QString log = window.log_area->toPlainText();
    EXPECT_TRUE(log.contains("Restoring: a.miz\n-> Restored from a.miz.original\n"))
        << log.toStdString();
    // One restore per archive in the folder, three in all.
    EXPECT_EQ(log.count("-> Restored from "), 3) << log.toStdString();
    EXPECT_TRUE(log.endsWith("--- Restore completed ---\n"));
    EXPECT_EQ(record.notices.back().text, "Restore finished successfully.");
}

TEST_F(FindAndRestore, BothAreOffWhileARunIsInProgress) {
    std::vector<bool> on;
    QObject::connect(window.progress, &QProgressBar::valueChanged, [&](int) {
        on.push_back(window.find_mods_btn->isEnabled() || window.restore_btn->isEnabled());
    });
    window.start_btn->click();
    ASSERT_TRUE(wait_for_the_worker());
    // Three progress steps, one per file in the folder; at none of them may either button be on.
    ASSERT_EQ(on.size(), 3u);
    for (bool b : on) EXPECT_FALSE(b);
    EXPECT_TRUE(window.find_mods_btn->isEnabled());
    EXPECT_TRUE(window.restore_btn->isEnabled());
}

}  // namespace
}  // namespace quenwick
