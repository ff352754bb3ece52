#include "window/mod_choice_dialog.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quenwick {

std::optional<QStringList> run_mod_choice_dialog(QWidget* parent, const ModChoice& choice) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Find Mods"));
    auto* column = new QVBoxLayout(&dialog);

    column->addWidget(new QLabel(
        choice.mods.empty()
            ? QStringLiteral("No mod is required by the %1 archive(s) read.").arg(choice.archives)
            : QStringLiteral("Mods required by the %1 archive(s) read; check those to remove:")
                  .arg(choice.archives),
        &dialog));
    auto* list = new QListWidget(&dialog);
    for (const ModChoice::Mod& mod : choice.mods) {
        auto* item = new QListWidgetItem(choice.label(mod), list);
        item->setData(Qt::UserRole, mod.name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(mod.checked ? Qt::Checked : Qt::Unchecked);
    }
    column->addWidget(list, 1);

    if (!choice.unreadable.empty()) {
        column->addWidget(new QLabel(QStringLiteral("Archives that could not be read:"), &dialog));
        auto* failures = new QPlainTextEdit(&dialog);
        failures->setReadOnly(true);
        for (const ModChoice::Unreadable& archive : choice.unreadable) {
            failures->appendPlainText(archive.archive + QStringLiteral(": ") + archive.status);
        }
        failures->setMaximumHeight(failures->fontMetrics().lineSpacing() * 6);
        column->addWidget(failures);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog.resize(480, 400);

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QStringList checked;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            checked.append(list->item(i)->data(Qt::UserRole).toString());
        }
    }
    return checked;
}

}  // namespace quenwick
