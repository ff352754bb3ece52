#include "window/dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

#include "window/mod_choice_dialog.hpp"

namespace quenwick {

QString QtDialogs::choose_file(QWidget* parent, const QString& start_folder,
                               const QString& filters) {
    return QFileDialog::getOpenFileName(parent, QString(), start_folder, filters);
}

QString QtDialogs::choose_folder(QWidget* parent, const QString& start_folder) {
    return QFileDialog::getExistingDirectory(parent, QString(), start_folder);
}

QString QtDialogs::choose_save_file(QWidget* parent, const QString& start_path,
                                    const QString& filters) {
    return QFileDialog::getSaveFileName(parent, QString(), start_path, filters);
}

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool QtDialogs::ask(QWidget* parent, const QString& title, const QString& question) {
    // No is the default: a stray Enter keeps the run and the window.
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QStringList> QtDialogs::choose_mods(QWidget* parent, const ModChoice& choice) {
    return run_mod_choice_dialog(parent, choice);
}

}  // namespace quenwick
