/*
 * Asks Qt's platform theme for its native file-dialog helper and fills the helper's options from
 * the request: file mode, filters and the starting folder. It then shows the dialog modally over
 * the parent's top-level window and blocks until it closes. The result is the first chosen path,
 * empty text on cancel, or nothing when no native helper can be had or shown.
 */
#include <private/qguiapplication_p.h>
#include <qpa/qplatformdialoghelper.h>
#include <qpa/qplatformtheme.h>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "window/system_chooser.hpp"

namespace quenwick {

// Windows' chooser through Qt's platform plugin: the one QFileDialog shows, without the
// QFileDialog around it.
std::optional<QString> run_system_chooser(QWidget* parent, const ChooserRequest& request) {
    QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    // Nothing here lets the caller fall back to another chooser.
    if (theme == nullptr || !theme->usePlatformNativeDialog(QPlatformTheme::FileDialog)) {
        return std::nullopt;
    }
    // Owned here, so the helper is destroyed on every return.
    std::unique_ptr<QPlatformFileDialogHelper> helper(static_cast<QPlatformFileDialogHelper*>(
        theme->createPlatformDialogHelper(QPlatformTheme::FileDialog)));
    if (!helper) return std::nullopt;

    const QSharedPointer<QFileDialogOptions> options = QFileDialogOptions::create();
    QString folder = request.start;
    switch (request.kind) {
        case ChooserRequest::Kind::open_file:
            options->setFileMode(QFileDialogOptions::ExistingFile);
            break;
        case ChooserRequest::Kind::folder:
            options->setFileMode(QFileDialogOptions::Directory);
            options->setOption(QFileDialogOptions::ShowDirsOnly);
            break;
        case ChooserRequest::Kind::save_file: {
            options->setFileMode(QFileDialogOptions::AnyFile);
            options->setAcceptMode(QFileDialogOptions::AcceptSave);
            const QUrl proposed = QUrl::fromLocalFile(request.start);
            options->setInitiallySelectedFiles({proposed});
            // The folder is the proposed file's parent, e.g. "C:/logs/run.txt" gives "C:/logs"
            // once the filename and trailing slash are stripped.
            folder =
                proposed.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toLocalFile();
            break;
        }
    }
    if (!request.filters.isEmpty()) {
        // "Text (*.txt);;All (*)" gives two filters, with "Text (*.txt)" preselected.
        const QStringList filters = request.filters.split(QStringLiteral(";;"));
        options->setNameFilters(filters);
        options->setInitiallySelectedNameFilter(filters.front());
    }
    options->setInitialDirectory(QUrl::fromLocalFile(folder));
    helper->setOptions(options);

    bool accepted = false;
    // Only accept sets the flag, so a rejected dialog yields empty text.
    QObject::connect(helper.get(), &QPlatformDialogHelper::accept, helper.get(),
                     [&accepted] { accepted = true; });
    // A null parent leaves the dialog without an owner window.
    QWindow* owner = parent != nullptr ? parent->window()->windowHandle() : nullptr;
    if (!helper->show(Qt::Dialog, Qt::ApplicationModal, owner)) return std::nullopt;
    // Blocks until the dialog closes.
    helper->exec();
    helper->hide();
    if (!accepted) return QString();
    const QList<QUrl> chosen = helper->selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front().toLocalFile();
}

}  // namespace quenwick
