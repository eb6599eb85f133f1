// SPDX-License-Identifier: Apache-2.0
// Both windows at the scale factor the test runs under (QT_SCALE_FACTOR 1, 1.25, 1.5 and 2, one
// CTest entry each), in each language: no control outside its parent, no text wider than its
// control, nothing drawn over another control, pictures made for the screen's density, and in
// English no text left in Chinese.

#include "PackageFile.h"
#include "Signing.h"
#include "Text.h"
#include "station/Station.h"
#include "ui/AboutDialog.h"
#include "ui/PortTile.h"
#include "ui/StationWindow.h"
#include "ui/Translations.h"
#include "ui/UpdaterDialog.h"

#include <QAction>
#include <QGroupBox>
#include <QRegularExpression>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

using namespace waypatch;

Q_DECLARE_METATYPE(waypatch::lang::Language)

namespace {

constexpr char kKeyName[] = "深圳市星辰电子科技有限公司升级文件签名密钥";

// Every problem of the window's layout, one line each; empty when there is none.
QStringList LayoutProblems(QWidget& window) {
    QStringList problems;
    const auto name = [](const QWidget* w) {
        return QStringLiteral("%1 '%2'").arg(QLatin1String(w->metaObject()->className()), w->objectName());
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || w->isWindow())
            continue;
        QWidget* parent = w->parentWidget();
        // Scroll areas show a part of what they hold, by design.
        if (parent && !parent->inherits("QAbstractScrollArea") && parent->objectName() != "qt_scrollarea_viewport" &&
            !parent->rect().contains(w->geometry()))
            problems << QStringLiteral("%1 reaches out of %2").arg(name(w), name(parent));
        const QFontMetrics metrics(w->font());
        QString text;
        int room = w->contentsRect().width();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            text = label->text();
            room -= 2 * label->margin();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && qobject_cast<QAbstractSpinBox*>(parent)) {
            // A spin box's edit scrolls a text it has no room for: the first letters go. The edit
            // keeps 2 px on each side of its text, and a pixel and the cursor after it.
            text = edit->text();
            const QMargins margins = edit->textMargins();
            room -= margins.left() + margins.right() + 2 * 2 + 2;
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text().remove(QLatin1Char('&'));
            if (qobject_cast<QCheckBox*>(button))
                room -= w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                        w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        } else {
            continue;
        }
        const int needed = metrics.horizontalAdvance(text.split(QLatin1Char('\t')).first());
        if (!text.isEmpty() && needed > room)
            problems << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(name(w), text).arg(needed).arg(room);
    }
    // Siblings that overlap: a text drawn over another. A label's box may reach under its
    // neighbour (the upgrade window's labels do, by a pixel or two); what counts is where its text
    // is drawn.
    const auto drawn = [](QWidget* w) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->wordWrap() || !label->pixmap().isNull())
            return w->geometry();
        const int width = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 2 * label->margin();
        const QRect inside = label->contentsRect().translated(label->pos());
        const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                               QSize(std::min(width, inside.width()), inside.height()), inside);
        return text;
    };
    QList<QWidget*> parents = window.findChildren<QWidget*>();
    parents << &window;
    for (QWidget* parent : parents) {
        QList<QWidget*> shown;
        for (QObject* child : parent->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && !w->isWindow() && w->isVisibleTo(&window) &&
                (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)))
                shown << w;
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                if (drawn(shown[i]).intersects(drawn(shown[j])))
                    problems << QStringLiteral("%1 and %2 overlap").arg(name(shown[i]), name(shown[j]));
    }
    return problems;
}

// Texts of an English window that are still Chinese; `data` are the user's own words (a key's
// name, a path) and the language menu's names, which stay as they are.
QStringList ChineseTexts(QWidget& window, const QStringList& data) {
    static const QRegularExpression chinese(
        QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{FF00}-\\x{FFEF}\\x{3000}-\\x{303F}]"));
    QStringList found;
    const auto check = [&](const QString& where, QString text) {
        // The user's words stay as they are, elided ("…") too.
        for (const QString& d : data)
            text.remove(QRegularExpression(QRegularExpression::escape(d.left(6)) + QStringLiteral("\\S*")));
        if (text.contains(chinese))
            found << QStringLiteral("%1: %2").arg(where, text);
    };
    check(QStringLiteral("title"), window.windowTitle());
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        const QString name = QLatin1String(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w))
            check(name, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            check(name, button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            check(name, group->title());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            check(name, edit->placeholderText());
        check(name + QStringLiteral(" tooltip"), w->toolTip());
    }
    for (QAction* action : window.findChildren<QAction*>())
        check(QStringLiteral("action ") + action->objectName(), action->text());
    return found;
}

const QStringList kOwnNames{QString::fromUtf8("简体中文"), QString::fromUtf8("繁體中文"),
                            QString::fromUtf8("语言 / 語言 / Language")};

void AddLanguages() {
    QTest::addColumn<lang::Language>("language");
    QTest::newRow("zh_CN") << lang::Language::SimplifiedChinese;
    QTest::newRow("zh_TW") << lang::Language::TraditionalChinese;
    QTest::newRow("en") << lang::Language::English;
}

} // namespace

class TestScaling : public QObject {
    Q_OBJECT
private slots:
    void upgradeWindow_data() { AddLanguages(); }
    void upgradeWindow();
    void aboutBox_data() { AddLanguages(); }
    void aboutBox();
    void stationWindow_data() { AddLanguages(); }
    void stationWindow();
    void cleanup() { ui::UseLanguage(lang::Language::SimplifiedChinese); }
};

void TestScaling::upgradeWindow() {
    QFETCH(lang::Language, language);
    ui::UseLanguage(language);
    // A package chosen, signed by a key with a long name: the line under the progress box full.
    // Under wine there is no minisign to sign with: the package is of unverified origin there.
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("v200.dat"));
    QVERIFY(WriteFile(package, MakePackage(640, 512, "V200")));
#ifndef Q_OS_WIN
    const SigningKey key(QString::fromUtf8(kKeyName));
    QVERIFY(key.IsValid());
    const KeysVariable keys(key.KeysFolder());
    QVERIFY(key.Sign(package));
#endif
    ui::CUpdaterDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.SelectPackage(package);
#ifndef Q_OS_WIN
    QVERIFY(dialog.Engine().State().packageTrust.Verified());
#endif
    const QStringList problems = LayoutProblems(dialog);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    if (language == lang::Language::English) {
        const QStringList chinese = ChineseTexts(dialog, kOwnNames + QStringList{QString::fromUtf8(kKeyName)});
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join('\n')));
    }
    // The banner is drawn for the screen: as many device pixels as it shows.
    const QPixmap banner = dialog.findChild<QLabel*>(QStringLiteral("145"))->pixmap();
    QCOMPARE(banner.devicePixelRatio(), dialog.devicePixelRatioF());
    QVERIFY(banner.width() >= int(banner.deviceIndependentSize().width() * dialog.devicePixelRatioF()) - 1);
    // The icon has an image for the title bar's size at this scale, not one stretched up.
    const int titleIcon = int(16 * dialog.devicePixelRatioF());
    QVERIFY2(dialog.windowIcon().availableSizes().contains(QSize(titleIcon, titleIcon)) || titleIcon % 8 != 0,
             qPrintable(QStringLiteral("no %1 px icon").arg(titleIcon)));
}

void TestScaling::aboutBox() {
    QFETCH(lang::Language, language);
    ui::UseLanguage(language);
    ui::CAboutDialog about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QStringList problems = LayoutProblems(about);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    if (language == lang::Language::English) {
        const QStringList chinese = ChineseTexts(about, kOwnNames);
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join('\n')));
    }
}

void TestScaling::stationWindow() {
    QFETCH(lang::Language, language);
    ui::UseLanguage(language);
    QTemporaryDir dir;
    PackageFolder packages;
    ui::StationWindowOptions options;
    QStringList ports;
    for (int i = 0; i < 8; ++i)
        ports << dir.filePath(QStringLiteral("ttyUSB%1").arg(i));
    options.station.ports = ports;
    options.package = packages.Write(64, 256, "V200");
    options.recordPath = dir.filePath(QStringLiteral("r.jsonl"));
    ui::CStationWindow window(options);
    window.resize(1366, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The longest texts a tile shows, each on a tile of its own.
    const QList<std::pair<PortStatus, RunOutcome>> states{
        {PortStatus::Updating, RunOutcome::Upgraded}, {PortStatus::Finished, RunOutcome::Refused},
        {PortStatus::Gone, RunOutcome::UpToDate},     {PortStatus::Plugged, RunOutcome::Upgraded},
        {PortStatus::Finished, RunOutcome::Upgraded},
    };
    const auto tiles = window.findChildren<ui::CPortTile*>();
    QCOMPARE(tiles.size(), 8);
    for (int i = 0; i < states.size(); ++i) {
        StationPort port;
        port.path = QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:%1:1.0-port0").arg(i);
        port.stableName = port.path;
        port.status = states[i].first;
        port.facts.deviceKnown = true;
        port.facts.deviceVersion = "V100";
        port.facts.packageVersion = "V200";
        port.facts.phase = Phase::Gps;
        port.facts.block = 12345;
        port.facts.blocks = 65536;
        port.facts.percent = 57;
        port.facts.seconds = 123.4;
        port.facts.port = port.path;
        if (port.status != PortStatus::Updating && port.status != PortStatus::Plugged)
            port.last = RunEnd{states[i].second, port.facts};
        tiles[i]->Show(port, true, 0);
    }
    QTest::qWait(50);
    const QStringList problems = LayoutProblems(window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    if (language == lang::Language::English) {
        const QStringList chinese = ChineseTexts(window, kOwnNames);
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join('\n')));
    }
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
