// SPDX-License-Identifier: Apache-2.0
#include "ui/DialogUnits.h"

#include "lang/Language.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace waypatch::ui {

namespace {
// a × b / c rounded half away from zero, as the window system converts units.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}
} // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = std::max(1, (alphabet / 26 + 1) / 2);
    m_nBaseY = std::max(1, metrics.height());
}

int CDialogUnits::X(int units) const {
    return MulDiv(units, m_nBaseX, 4);
}

int CDialogUnits::Y(int units) const {
    return MulDiv(units, m_nBaseY, 8);
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
    const int left = X(x);
    const int top = Y(y);
    return {left, top, X(x + width) - left, Y(y + height) - top};
}

namespace {

// Traditional Chinese has glyphs of its own: Windows' UI font for it, else the common CJK families
// that cover it (fonts-noto-cjk on Debian).
QString TraditionalChineseFamily() {
    const QStringList installed = QFontDatabase::families();
    for (const char* name : {"Microsoft JhengHei UI", "Microsoft JhengHei"}) {
        if (installed.contains(QLatin1String(name), Qt::CaseInsensitive))
            return QLatin1String(name);
    }
    const QStringList traditional = QFontDatabase::families(QFontDatabase::TraditionalChinese);
    for (const char* name : {"Noto Sans CJK TC", "Source Han Sans TC", "Noto Sans CJK HK", "AR PL UMing TW"}) {
        if (traditional.contains(QLatin1String(name), Qt::CaseInsensitive))
            return QLatin1String(name);
    }
    return traditional.value(0);
}

} // namespace

QFont DialogFont(int pointSize) {
    const QStringList installed = QFontDatabase::families();
    QString family;
    if (lang::Installed() == lang::Language::TraditionalChinese)
        family = TraditionalChineseFamily();
    for (const char* name : {"宋体", "SimSun", "NSimSun"}) {
        if (!family.isEmpty())
            break;
        if (installed.contains(QString::fromUtf8(name), Qt::CaseInsensitive)) {
            family = QString::fromUtf8(name);
            break;
        }
    }
    if (family.isEmpty()) {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        // Prefer the common CJK families; any other font that covers Chinese will do.
        for (const char* name : {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                                 "Droid Sans Fallback", "AR PL UMing CN"}) {
            if (chinese.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) {
                family = QString::fromLatin1(name);
                break;
            }
        }
        if (family.isEmpty() && !chinese.isEmpty())
            family = chinese.first();
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPointSize(pointSize);
    return font;
}

} // namespace waypatch::ui
