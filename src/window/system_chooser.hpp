#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quenwick {

// What a file or folder chooser is asked for.
struct ChooserRequest {
    enum class Kind { open_file, folder, save_file };
    Kind kind = Kind::open_file;
    QString start;    // the folder it opens in; for save_file, the file it proposes
    QString filters;  // Qt's ";;"-separated list, the first one chosen; none for a folder
};

// The system's own chooser, run without Qt's QFileDialog, which reads and writes its state in
// the user's settings as it opens and closes (on Windows in the registry). The chosen path, or
// an empty text when the user cancelled; nothing where the system offers no chooser of its own.
std::optional<QString> run_system_chooser(QWidget* parent, const ChooserRequest& request);

}  // namespace quenwick
