#include "window/dialogs.hpp"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "window/mod_choice_dialog.hpp"
#include "window/system_chooser.hpp"

namespace quenwick {

namespace {

// Qt's own chooser (where the system offers none) opens small and cuts its columns
// ("36....KiB", "Zip...ive"). Each column but the name's gets the width of its widest text, the
// name at least 32 characters, and the chooser grows to hold them, as far as the screen allows;
// a native chooser has no such view and is left alone.
void fit_columns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr || view->model() == nullptr) return;
    // The tree's own widths of its rows' texts (protected in QTreeView, public in its base).
    const QAbstractItemView& rows = *view;
    QHeaderView* header = view->header();
    const int columns = header->count();
    for (int column = 1; column < columns; ++column) {
        header->resizeSection(column,
                              std::max({header->sectionSize(column), rows.sizeHintForColumn(column),
                                        header->sectionSizeHint(column)}));
    }
    const int name = std::max(rows.sizeHintForColumn(0),
                              view->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 32);
    header->resizeSection(0, std::max(header->sectionSize(0), name));

    const int short_by = header->length() - view->viewport()->width();
    if (short_by <= 0) return;
    int width = dialog.width() + short_by;
    if (const QScreen* screen = dialog.screen()) {
        width = std::min(width, screen->availableGeometry().width());
    }
    dialog.resize(width, std::max(dialog.height(), 440));
}

// The program stores nothing, and QFileDialog keeps its state in the user's settings: it reads
// them as it opens and writes them as it closes, even when cancelled. Where it serves (every
// system but Windows, whose own chooser is run without it), the user's settings are pointed
// inside a device, where no folder or file can ever be made, so nothing is read or written.
void keep_chooser_state_unsaved() {
    static const bool pointed = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        }
        return true;
    }();
    (void)pointed;
}

QString run_chooser(QFileDialog& dialog) {
    // Once shown, and again when a folder's entries have come in: the model reads them on a
    // thread of its own.
    QTimer::singleShot(0, &dialog, [&dialog] {
        fit_columns(dialog);
        if (auto* model = dialog.findChild<QFileSystemModel*>()) {
            QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&dialog] {
                QTimer::singleShot(0, &dialog, [&dialog] { fit_columns(dialog); });
            });
        }
    });
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace

QString QtDialogs::choose_file(QWidget* parent, const QString& start_folder,
                               const QString& filters) {
    if (auto chosen =
            run_system_chooser(parent, {ChooserRequest::Kind::open_file, start_folder, filters})) {
        return *chosen;
    }
    keep_chooser_state_unsaved();
    QFileDialog dialog(parent, QString(), start_folder, filters);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run_chooser(dialog);
}

QString QtDialogs::choose_folder(QWidget* parent, const QString& start_folder) {
    if (auto chosen =
            run_system_chooser(parent, {ChooserRequest::Kind::folder, start_folder, {}})) {
        return *chosen;
    }
    keep_chooser_state_unsaved();
    QFileDialog dialog(parent, QString(), start_folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return run_chooser(dialog);
}

QString QtDialogs::choose_save_file(QWidget* parent, const QString& start_path,
                                    const QString& filters) {
    if (auto chosen =
            run_system_chooser(parent, {ChooserRequest::Kind::save_file, start_path, filters})) {
        return *chosen;
    }
    keep_chooser_state_unsaved();
    QFileDialog dialog(parent, QString(), start_path, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return run_chooser(dialog);
}

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool QtDialogs::ask(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // No is the default: a stray Enter keeps the run and the window.
    box.setDefaultButton(QMessageBox::No);
    open_question_ = &box;
    question_withdrawn_ = false;
    const int answer = box.exec();
    open_question_.clear();
    return !question_withdrawn_ && answer == QMessageBox::Yes;
}

int QtDialogs::choose(QWidget* parent, const QString& title, const QString& question,
                      const QStringList& answers) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    std::vector<QPushButton*> buttons;
    for (const QString& answer : answers) {
        buttons.push_back(box.addButton(answer, QMessageBox::AcceptRole));
    }
    box.addButton(QMessageBox::Cancel);
    if (!buttons.empty()) box.setDefaultButton(buttons.front());
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
}

void QtDialogs::withdraw_question() {
    if (open_question_.isNull()) return;
    question_withdrawn_ = true;
    open_question_->reject();
}

std::optional<QStringList> QtDialogs::choose_mods(QWidget* parent, const ModChoice& choice) {
    return run_mod_choice_dialog(parent, choice);
}

}  // namespace quenwick
