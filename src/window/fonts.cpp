#include "window/fonts.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace quenwick {

namespace {

// Windows' own sans-serif families, then the usual free ones, in the order a desktop would pick
// them.
constexpr const char* known_sans[] = {
    "Arial",     "Segoe UI",        "Tahoma",      "Microsoft Sans Serif",
    "Verdana",   "Liberation Sans", "Arimo",       "DejaVu Sans",
    "Noto Sans", "Open Sans",       "Nimbus Sans", "FreeSans",
    "Helvetica",
};

bool is_known_sans(const QString& family) {
    for (const char* known : known_sans) {
        if (family.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// The font as it is drawn is the family asked for, or one that stands in for it as a known
// sans-serif family would. (Windows' font mapper, lacking a family, takes whatever font it
// has, often a serif one; a family's name in the list of families is no proof either, since
// that list also holds names that only stand for others, as "MS Shell Dlg" does.)
bool drawn_as_asked_or_sans(const QFont& font) {
    const QString drawn = QFontInfo(font).family();
    return drawn.compare(font.family(), Qt::CaseInsensitive) == 0 || is_known_sans(drawn);
}

// The first known sans-serif family that is drawn as itself, then any family named sans-serif,
// then whatever is installed that is not fixed-pitch.
QString installed_sans_family() {
    for (const char* known : known_sans) {
        const QString family = QString::fromLatin1(known);
        if (QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0) {
            return family;
        }
    }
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
#ifdef Q_OS_WIN
    // On Windows the labels are in the system's own UI font (that of every control), bold.
    QFont font = QApplication::font();
    font.setPointSize(10);
    font.setBold(true);
    return font;
#else
    QFont font(QStringLiteral("Arial"), 10, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    if (!drawn_as_asked_or_sans(font)) {
        const QString stand_in = installed_sans_family();
        if (!stand_in.isEmpty()) font.setFamily(stand_in);
    }
    return font;
#endif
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
#ifdef Q_OS_WIN
    // Only Windows' font mapper falls back to any font at all; font configurations elsewhere
    // stand in with a font of the same kind, and the desktop's own choice is kept there.
    QFont font = QApplication::font();
    if (drawn_as_asked_or_sans(font)) return;
    const QString stand_in = installed_sans_family();
    if (stand_in.isEmpty()) return;
    font.setFamily(stand_in);
    QApplication::setFont(font);
#endif
}

}  // namespace quenwick
