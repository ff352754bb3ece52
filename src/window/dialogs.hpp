#pragma once

#include <QString>

class QWidget;

namespace quenwick {

// The choosers and notices the window opens. The window reaches them only through this, so
// that another implementation can stand in for the real dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen path as the chooser gives it, or an empty text when the user cancelled.
    virtual QString choose_file(QWidget* parent, const QString& filter) = 0;
    virtual QString choose_folder(QWidget* parent) = 0;
    // Modal; return when the user has dismissed the notice.
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
};

// Qt's file and folder choosers and message boxes.
class QtDialogs : public Dialogs {
public:
    QString choose_file(QWidget* parent, const QString& filter) override;
    QString choose_folder(QWidget* parent) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_info(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace quenwick
