#include "window/dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

namespace quenwick {

QString QtDialogs::choose_file(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString QtDialogs::choose_folder(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent);
}

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

}  // namespace quenwick
