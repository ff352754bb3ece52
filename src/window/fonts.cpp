#include "window/fonts.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace quenwick {

namespace {

bool installed(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// Windows' own, then the usual free ones in the order a desktop would pick them.
QString installed_sans_family() {
    static const char* const known[] = {
        "Arial",         "Segoe UI",    "Tahoma",    "Verdana",   "Liberation Sans",
        "Arimo",         "DejaVu Sans", "Noto Sans", "Open Sans", "Nimbus Sans",
        "Nimbus Sans L", "FreeSans",    "Helvetica",
    };
    for (const char* family : known) {
        if (installed(QString::fromLatin1(family))) return QString::fromLatin1(family);
    }
    // Then any family named sans-serif, and then whatever is installed that is not fixed-pitch.
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family.contains(QStringLiteral("Sans"), Qt::CaseInsensitive) &&
            !family.contains(QStringLiteral("Serif"), Qt::CaseInsensitive) &&
            !family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive)) {
            return family;
        }
    }
    for (const QString& family : families) {
        if (!QFontDatabase::isFixedPitch(family)) return family;
    }
    return {};
}

bool truly_fixed_pitch(const QFont& font) {
    // Qt's own answer, and the glyphs themselves: narrow and wide letters take the same space.
    const QFontMetrics metrics(font);
    return QFontInfo(font).fixedPitch() && metrics.horizontalAdvance(QStringLiteral("iiii")) ==
                                               metrics.horizontalAdvance(QStringLiteral("WWWW"));
}

}  // namespace

QFont label_font() {
    QFont font(QStringLiteral("Arial"), 10, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    if (!installed(font.family())) {
        const QString stand_in = installed_sans_family();
        if (!stand_in.isEmpty()) font.setFamily(stand_in);
    }
    return font;
}

// Consolas where it is installed, otherwise the system's fixed font, otherwise the first
// installed family that is fixed-pitch.
QFont log_font() {
    constexpr int points = 9;
    QFont font(QStringLiteral("Consolas"), points);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (truly_fixed_pitch(font)) return font;
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(points);
    if (truly_fixed_pitch(font)) return font;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family)) continue;
        QFont candidate(family, points);
        if (truly_fixed_pitch(candidate)) return candidate;
    }
    return font;
}

void use_installed_ui_font() {
    QFont font = QApplication::font();
    // A family that only a substitution table knows (Windows' "MS Shell Dlg 2") resolves to
    // itself where it stands for an installed font.
    if (installed(font.family()) || installed(QFontInfo(font).family())) return;
    const QString stand_in = installed_sans_family();
    if (stand_in.isEmpty()) return;
    font.setFamily(stand_in);
    QApplication::setFont(font);
}

}  // namespace quenwick
