/*
 * Builds and runs the modal Find Mods dialog from a ModChoice. It shows a heading with the counts,
 * a one-column tree with a checkable row for each mod and a child row for each archive requiring
 * it, and a read-only list of the archives that could not be read. With no mods the tree is
 * hidden, only Close is offered and nothing is returned. Otherwise OK returns the names held in
 * the checked rows in tree order, and any other ending returns nothing.
 */
#include "window/mod_choice_dialog.hpp"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quenwick {

namespace {

// A mod's row: checkable, and opened by the user to show the archives that require it.
QTreeWidgetItem* mod_row(QTreeWidget& tree, const ModChoice& choice, const ModChoice::Mod& mod) {
    auto* row = new QTreeWidgetItem(&tree, QStringList(choice.label(mod)));
    // The bare mod name is kept in the user role because the row's text also carries the counts;
    // the result is read back from here.
    row->setData(0, Qt::UserRole, mod.name);
    // Rows are not selectable, so clicking changes only the check box.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    row->setCheckState(0, mod.checked ? Qt::Checked : Qt::Unchecked);
    // The tooltip lists at most ten names: with 14 archives it shows ten lines, then "and 4 more".
    constexpr qsizetype tip_names = 10;
    QString tip = QStringList(mod.archive_names.mid(0, tip_names)).join(QLatin1Char('\n'));
    if (mod.archive_names.size() > tip_names) {
        tip += QStringLiteral("\nand %1 more").arg(mod.archive_names.size() - tip_names);
    }
    row->setToolTip(0, tip);
    for (const QString& archive : mod.archive_names) {
        auto* child = new QTreeWidgetItem(row, QStringList(archive));
        // Child rows are enabled but not checkable, so checking reaches only the mods.
        child->setFlags(Qt::ItemIsEnabled);
    }
    return row;
}

void check_all(QTreeWidget& tree, Qt::CheckState state) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        tree.topLevelItem(i)->setCheckState(0, state);
}

}  // namespace

std::optional<QStringList> run_mod_choice_dialog(QWidget* parent, const ModChoice& choice) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Find Mods"));
    auto* column = new QVBoxLayout(&dialog);

    // There are three headings. One invites a choice when there are mods. One says no mod is
    // needed when archives were read but none required one. A bare one is used when nothing was
    // read.
    auto* heading = new QLabel(
        choice.counts() + QLatin1Char(' ') +
            (!choice.mods.empty()
                 ? QStringLiteral("Check the mods to remove; open one to see the archives that "
                                  "require it:")
             : choice.archives > 0 ? QStringLiteral("None of them requires a mod: there is "
                                                    "nothing to choose.")
                                   : QStringLiteral("There is nothing to choose.")),
        &dialog);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("mods"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    for (const ModChoice::Mod& mod : choice.mods) mod_row(*tree, choice, mod);
    column->addWidget(tree, 1);
    tree->setVisible(!choice.mods.empty());

    if (!choice.unreadable.empty()) {
        column->addWidget(new QLabel(QStringLiteral("Archives that could not be read:"), &dialog));
        auto* failures = new QPlainTextEdit(&dialog);
        failures->setReadOnly(true);
        for (const ModChoice::Unreadable& archive : choice.unreadable) {
            failures->appendPlainText(archive.archive + QStringLiteral(": ") + archive.status);
        }
        // The list is capped at about six lines of its font, so a long list of failures does not
        // crowd out the tree.
        failures->setMaximumHeight(failures->fontMetrics().lineSpacing() * 6);
        column->addWidget(failures);
    }

    // With nothing to choose there is nothing to confirm: Close alone, which changes nothing.
    if (choice.mods.empty()) {
        auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        QObject::connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        column->addWidget(close);
        // The result of exec is not looked at: Close and Escape both end with nothing.
        dialog.exec();
        return std::nullopt;
    }

    // Select all and Select none at the left, apart from OK and Cancel.
    auto* all = new QPushButton(QStringLiteral("Select &all"), &dialog);
    auto* none = new QPushButton(QStringLiteral("Select &none"), &dialog);
    // These buttons are not auto-default, so giving them focus does not make them the button that
    // Enter presses.
    all->setAutoDefault(false);
    none->setAutoDefault(false);
    QObject::connect(all, &QPushButton::clicked, tree, [tree] { check_all(*tree, Qt::Checked); });
    QObject::connect(none, &QPushButton::clicked, tree,
                     [tree] { check_all(*tree, Qt::Unchecked); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* button_row = new QHBoxLayout;
    button_row->addWidget(all);
    button_row->addWidget(none);
    button_row->addStretch(1);
    button_row->addWidget(buttons);
    column->addLayout(button_row);
    dialog.resize(520, 420);

    // Cancel, Escape or closing the window all give nothing. Only OK gives a list, which may be
    // empty.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QStringList checked;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tree->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            checked.append(row->data(0, Qt::UserRole).toString());
    }
    return checked;
}

}  // namespace quenwick
