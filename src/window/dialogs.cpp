#include "window/dialogs.hpp"

#include <QDate>
#include <QDateTime>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QTime>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <array>

#include "window/mod_choice_dialog.hpp"

namespace quenwick {

namespace {

// Qt's own chooser (where the system offers none) opens small, and cuts its columns
// ("36....KiB"). Once it is shown, its columns get the width of their widest likely text and
// the chooser grows to hold them; a native chooser has no such view and is left alone.
void fit_columns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) return;
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    const QString date = QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)),
                                                    QLocale::ShortFormat);
    // Size, Type and Date Modified, after the name; each as wide as its header or its text.
    const std::array<QString, 3> widest = {QStringLiteral("1023.9 KiB"), QStringLiteral("Folder"),
                                           date};
    constexpr int padding = 24;
    int wanted = 0;
    for (int column = 1; column <= 3 && column < header->count(); ++column) {
        const QString title =
            view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const int width = std::max(metrics.horizontalAdvance(widest[column - 1]),
                                   metrics.horizontalAdvance(title)) +
                          padding;
        header->resizeSection(column, width);
        wanted += width;
    }
    const int name_width = metrics.horizontalAdvance(QLatin1Char('0')) * 36;
    header->resizeSection(0, name_width);
    wanted += name_width + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth();
    const int short_by = wanted - view->width();
    if (short_by > 0) dialog.resize(dialog.width() + short_by, std::max(dialog.height(), 440));
}

QString run_chooser(QFileDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog] { fit_columns(dialog); });
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace

QString QtDialogs::choose_file(QWidget* parent, const QString& start_folder,
                               const QString& filters) {
    QFileDialog dialog(parent, QString(), start_folder, filters);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run_chooser(dialog);
}

QString QtDialogs::choose_folder(QWidget* parent, const QString& start_folder) {
    QFileDialog dialog(parent, QString(), start_folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return run_chooser(dialog);
}

QString QtDialogs::choose_save_file(QWidget* parent, const QString& start_path,
                                    const QString& filters) {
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

void QtDialogs::withdraw_question() {
    if (open_question_.isNull()) return;
    question_withdrawn_ = true;
    open_question_->reject();
}

std::optional<QStringList> QtDialogs::choose_mods(QWidget* parent, const ModChoice& choice) {
    return run_mod_choice_dialog(parent, choice);
}

}  // namespace quenwick
