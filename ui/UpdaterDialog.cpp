// SPDX-License-Identifier: Apache-2.0
#include "ui/UpdaterDialog.h"

#include "lang/Language.h"
#include "package/Package.h"
#include "sysinfo/Causes.h"
#include "sysinfo/PortList.h"
#include "ui/AboutDialog.h"
#include "ui/Artwork.h"
#include "ui/DialogUnits.h"
#include "ui/HelpWindow.h"
#include "ui/OpenFileDialog.h"
#include "ui/QuitQuestion.h"
#include "ui/TrustLabel.h"
#include "ui/UpdateBar.h"
#include "ui/UpdateTexts.h"
#include "ui/WindowTexts.h"
#include "upgrade/Texts.h"
#include "upgrade/TickTimers.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>
#include <QWindow>
#include <QtMath>

#ifdef Q_OS_WIN
#include <windows.h>
#undef MessageBox
#endif

namespace waypatch::ui {

namespace {

constexpr char kCaption[] = QT_TRANSLATE_NOOP("waypatch", "GPS道路安全警示系统");
constexpr char kAboutItem[] = QT_TRANSLATE_NOOP("waypatch", "关于 Waypatch(&A)...");
constexpr char kHelpItem[] = QT_TRANSLATE_NOOP("waypatch", "帮助(&H)\tF1");
constexpr char kStationItem[] = QT_TRANSLATE_NOOP("waypatch", "多台升级(&S)...");
// The window's own line of a failure's cause (a port it may not open: WindowTexts.h).
constexpr char kCauseLine[] = QT_TRANSLATE_NOOP("waypatch", "原因：%1\r\n");
constexpr char kDeviceVersion[] = QT_TRANSLATE_NOOP("waypatch", "设备版本：");
constexpr char kVersionGroup[] = QT_TRANSLATE_NOOP("waypatch", "版本信息");
constexpr char kPackageVersion[] = QT_TRANSLATE_NOOP("waypatch", "最新版本：");
constexpr char kProgressGroup[] = QT_TRANSLATE_NOOP("waypatch", "更新进度");
constexpr char kUpgrade[] = QT_TRANSLATE_NOOP("waypatch", "升级");
constexpr char kSelect[] = QT_TRANSLATE_NOOP("waypatch", "选择升级文件");

QLabel* AddLabel(QWidget* parent, const char* text, QRect rect) {
    auto* label = new QLabel(lang::Tr(text), parent);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A read-only edit without a border, as the version fields are: no tab stop, but text can be
// selected with the mouse.
QLineEdit* AddBorderlessField(QWidget* parent, int id, QRect rect) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(rect);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::ClickFocus);
    // Read-only fields show the window's colour, not an edit's.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

// A group box whose frame runs through the middle of its title, half a line below the top of
// the box, as dialog templates draw them; the styles' default puts the frame under the title.
QGroupBox* AddGroupBox(QWidget* parent, const char* title, QRect rect) {
    auto* group = new QGroupBox(lang::Tr(title), parent);
    group->setGeometry(rect);
    const int half = QFontMetrics(parent->font()).height() / 2;
    group->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: %1px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 6px; padding: 0 2px; }")
            .arg(half));
    return group;
}

// The status log: shows whole lines only, so a line that does not fit is not half drawn.
class CLogBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The height the layout gives one line (an empty document still has one).
        const qreal line = document()->documentLayout()->blockBoundingRect(document()->firstBlock()).height();
        const int pitch = line > 0 ? qCeil(line) : fontMetrics().height();
        const int full = contentsRect().height();
        setViewportMargins(0, 0, 0, full % pitch);
        QPlainTextEdit::resizeEvent(event);
    }
};

} // namespace

CUpdaterDialog::CUpdaterDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("102"));
    setWindowTitle(lang::Tr(kCaption));
    setWindowIcon(AppIcon());
    setFont(DialogFont(10));
    CreateControls();

    m_chooseOpenFile = [this](const OpenFileRequest& request) { return RunOpenFileDialog(this, request); };
    AddMenuItems();
    // The run's engine starts up as the dialog does: first prompt, Upgrade disabled.
    DeviceRun::Options options;
    options.tickPeriodMs = kTickPeriodMs;
    options.askAllPorts = true; // a port that takes seconds to open holds up neither the window nor the others
    m_pRun = std::make_unique<RunThread>(static_cast<RunListener&>(*this), SerialPortList, options, this);

    connect(m_pSelect, &QPushButton::clicked, this, [this] { ShowChoice(m_pRun->SelectPackage()); });
    connect(m_pUpgrade, &QPushButton::clicked, this, [this] {
        // The run disables it too, from its thread; a second press meanwhile would be ignored.
        m_pUpgrade->setEnabled(false);
        m_pRun->Upgrade();
    });
    connect(m_pUpdateBar, &CUpdateBar::packageReady, this, &CUpdaterDialog::SelectPackage);
}

CUpdaterDialog::~CUpdaterDialog() {
    Shutdown();
    m_pRun.reset(); // while the window it shows in still exists
}

void CUpdaterDialog::CreateControls() {
    const CDialogUnits du(font());
    setFixedSize(du.Size(291, 313));

    // Template order; the group boxes go to the back afterwards so they never cover a control.
    m_pDeviceVersionLabel = AddLabel(this, kDeviceVersion, du.Rect(17, 197, 38, 14));
    m_pDeviceVersion = AddBorderlessField(this, kDeviceVersionField, du.Rect(54, 194, 41, 13));
    QGroupBox* versionGroup = AddGroupBox(this, kVersionGroup, du.Rect(14, 166, 83, 48));
    m_pVersionGroup = versionGroup;
    m_pPackageVersionLabel = AddLabel(this, kPackageVersion, du.Rect(16, 178, 38, 14));
    m_pPackageVersion = AddBorderlessField(this, kPackageVersionField, du.Rect(54, 177, 40, 13));

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("1005"));
    m_pProgress->setGeometry(du.Rect(25, 283, 245, 10));
    m_pProgress->setRange(0, 99);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    QGroupBox* progressGroup = AddGroupBox(this, kProgressGroup, du.Rect(14, 222, 262, 76));
    m_pProgressGroup = progressGroup;

    m_pUpgrade = new QPushButton(lang::Tr(kUpgrade), this);
    m_pUpgrade->setObjectName(QStringLiteral("1012"));
    m_pUpgrade->setGeometry(du.Rect(162, 198, 40, 12));
    m_pUpgrade->setEnabled(false);

    m_pSelect = new QPushButton(lang::Tr(kSelect), this);
    m_pSelect->setObjectName(QStringLiteral("1015"));
    m_pSelect->setGeometry(du.Rect(225, 178, 50, 13));
    m_pSelect->setDefault(true);

    m_pPackagePath = new QLineEdit(this);
    m_pPackagePath->setObjectName(QStringLiteral("1019"));
    m_pPackagePath->setGeometry(du.Rect(99, 178, 124, 13));

    m_pLog = new CLogBox(this);
    m_pLog->setObjectName(QStringLiteral("1034"));
    m_pLog->setGeometry(du.Rect(26, 230, 186, 44));
    m_pLog->setReadOnly(true);
    m_pLog->setFrameShape(QFrame::NoFrame);
    // A long line (a cause with its device path) wraps rather than running off the box's edge;
    // a path has no spaces, so it may break anywhere.
    m_pLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_pLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pLog->setFocusPolicy(Qt::ClickFocus);
    m_pLog->document()->setDocumentMargin(0);
    // The edit blends into the window like the borderless version fields.
    m_pLog->viewport()->setAutoFillBackground(false);

    m_pBanner = new QLabel(this);
    m_pBanner->setObjectName(QStringLiteral("145"));
    const QRect bannerRect = du.Rect(8, 7, 274, 148);
    m_pBanner->setGeometry(bannerRect);
    m_pBanner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture keeps its proportions; it fills the control's width unless that would make it
    // taller than the control.
    m_pBanner->setPixmap(BannerPicture(bannerRect.size(), devicePixelRatioF()));
    m_bannerSize = bannerRect.size();

    // The chosen package: its hash, to compare with the one its vendor published, and its signature.
    m_pHash = new QLabel(this);
    m_pHash->setObjectName(QStringLiteral("packageHash"));
    m_pHash->setGeometry(du.Rect(14, 300, 128, 10));
    m_pHash->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pTrust = new CTrustLabel(true, this);
    m_pTrust->setGeometry(du.Rect(144, 300, 132, 10));
    m_pTrust->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The vendor's feed: one line between the banner and the version box, hidden while it has
    // nothing to say.
    m_pUpdateBar = new CUpdateBar(texts::kDownloadButton, this);
    m_pUpdateBar->setGeometry(du.Rect(14, 147, 262, 12));

    // Kept for the engine's port status; never shown.
    m_pPortStatus = new QLineEdit(this);
    m_pPortStatus->setObjectName(QStringLiteral("1033"));
    m_pPortStatus->setGeometry(du.Rect(51, 221, 32, 13));
    m_pPortStatus->setReadOnly(true);
    m_pPortStatus->hide();

    versionGroup->lower();
    progressGroup->lower();
    setTabOrder(m_pUpgrade, m_pSelect);
    setTabOrder(m_pSelect, m_pPackagePath);
}

void CUpdaterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Moved to a screen of another density (per-monitor scaling on Windows), the banner is drawn
    // anew for it, so it stays sharp.
    if (windowHandle() && !m_watchingScreen) {
        m_watchingScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this,
                [this] { m_pBanner->setPixmap(BannerPicture(m_bannerSize, devicePixelRatioF())); });
    }
    m_pBanner->setPixmap(BannerPicture(m_bannerSize, devicePixelRatioF()));
    // The feed is asked once the window is up, in the background: never a wait at start-up.
    if (!std::exchange(m_checkScheduled, true))
        m_pUpdateBar->CheckLater();
}

void CUpdaterDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(event);
}

void CUpdaterDialog::Retranslate() {
    // The log keeps what it said; what is said from now on is in the new language.
    setFont(DialogFont(10));
    setWindowTitle(lang::Tr(kCaption));
    if (!m_bannerSize.isEmpty())
        m_pBanner->setPixmap(BannerPicture(m_bannerSize, devicePixelRatioF()));
    m_pDeviceVersionLabel->setText(lang::Tr(kDeviceVersion));
    m_pPackageVersionLabel->setText(lang::Tr(kPackageVersion));
    m_pVersionGroup->setTitle(lang::Tr(kVersionGroup));
    m_pProgressGroup->setTitle(lang::Tr(kProgressGroup));
    m_pUpgrade->setText(lang::Tr(kUpgrade));
    m_pSelect->setText(lang::Tr(kSelect));
    const UpgradeState state = Engine().State();
    if (!state.packageSha256.isEmpty() && !m_pHash->text().isEmpty())
        m_pTrust->Show(state.packageTrust);
    m_menu.Retranslate();
}

void CUpdaterDialog::SelectPackage(const QString& path) {
    const OpenFileChooser chooser = std::exchange(m_chooseOpenFile, [&path](const OpenFileRequest&) {
        return std::optional<QString>(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    });
    const SelectionOutcome outcome = m_pRun->SelectPackage();
    m_chooseOpenFile = chooser;
    ShowChoice(outcome);
}

void CUpdaterDialog::ShowChoice(SelectionOutcome outcome) {
    const UpgradeState state = Engine().State();
    switch (outcome) {
    case SelectionOutcome::Ready:
    case SelectionOutcome::NothingToSend: {
        const QString hash = QString::fromLatin1(state.packageSha256.toHex());
        m_pHash->setText(lang::Tr(QT_TRANSLATE_NOOP("waypatch", "SHA-256：%1")).arg(hash.left(12)));
        m_pHash->setToolTip(hash);
        m_pTrust->Show(state.packageTrust);
        const PackageTrust& trust = state.packageTrust;
        if (trust.Verified())
            AddOwnLine(lang::Tr(QT_TRANSLATE_NOOP("waypatch", "%1（%2）\r\n"))
                           .arg(TrustSummary(trust, Language::Shown), trust.TrustedComment()));
        if (outcome == SelectionOutcome::Ready && state.packageMissingBytes > 0)
            AddOwnLine(MissingBytesWarning(state.packageMissingBytes) + QStringLiteral("\r\n"));
        break;
    }
    case SelectionOutcome::Untrusted:
        m_pHash->clear();
        m_pHash->setToolTip({});
        m_pTrust->Show(state.packageTrust);
        AddOwnLine(lang::Tr(kCauseLine).arg(TrustCause(state.packageTrust, Language::Shown)));
        break;
    case SelectionOutcome::Cancelled:
    case SelectionOutcome::Busy:
        break;
    case SelectionOutcome::OpenFailed:
    case SelectionOutcome::TooSmall:
    case SelectionOutcome::Damaged:
        m_pHash->clear();
        m_pHash->setToolTip({});
        m_pTrust->Clear();
        break;
    }
    TellUpdateBar(outcome);
}

void CUpdaterDialog::TellUpdateBar(SelectionOutcome outcome) {
    const UpgradeState state = Engine().State();
    switch (outcome) {
    case SelectionOutcome::Ready:
    case SelectionOutcome::NothingToSend:
        m_pUpdateBar->SetChosen(state.packagePath, state.packageSha256.toHex());
        break;
    case SelectionOutcome::Cancelled:
    case SelectionOutcome::Busy:
        m_pUpdateBar->NotChosen(); // said only when the bar was waiting for this choice
        break;
    case SelectionOutcome::Untrusted:
    case SelectionOutcome::OpenFailed:
    case SelectionOutcome::TooSmall:
    case SelectionOutcome::Damaged:
        // Upgrade is off: nothing usable is chosen.
        m_pUpdateBar->SetChosen({}, {});
        break;
    }
}

void CUpdaterDialog::done(int result) {
    Shutdown();
    QDialog::done(result);
}

void CUpdaterDialog::reject() {
    // Ending now would leave the device half-written: asked first. The question has its own event
    // loop, so the transfer goes on meanwhile; it may even end before the answer.
    if (m_pRun && m_pRun->Engine().IsTransferring() && !AskQuitDuringTransfer(this))
        return;
    QDialog::reject();
}

void CUpdaterDialog::Shutdown() {
    if (m_pRun)
        m_pRun->Shutdown();
}

void CUpdaterDialog::AppendLog(const QString& text, TextKind) {
    m_pendingLog += text;
}

void CUpdaterDialog::ClearLog() {
    m_pendingLog.clear();
    m_logCleared = true;
}

void CUpdaterDialog::AddOwnLine(const QString& text) {
    // Some of the engine's texts leave their line open for the next one to continue it.
    const bool lineOpen = !m_pendingLog.isEmpty() ? !m_pendingLog.endsWith(QLatin1Char('\n'))
                                                  : !m_logCleared && !m_pLog->document()->lastBlock().text().isEmpty();
    if (lineOpen)
        m_pendingLog += QStringLiteral("\r\n");
    m_pendingLog += text;
    ShowState();
}

void CUpdaterDialog::PortTried(const PortAttempt& attempt) {
    if (attempt.trial != PortTrial::PermissionDenied)
        return;
    // Said at once: the device may be on just this port, and the fix is the user's to make.
    AddOwnLine(
        lang::Tr(texts::kNoPermissionLine)
            .arg(PortShown(attempt.com, attempt.path, Language::Shown), AttemptReason(attempt, Language::Shown)));
}

void CUpdaterDialog::Finished(const RunEnd& end) {
    const QString cause = CauseText(end, Language::Shown);
    if (!cause.isEmpty())
        AddOwnLine(lang::Tr(kCauseLine).arg(cause));
}

void CUpdaterDialog::ShowState() {
    // The engine ends every change of the log here; each reply ends with it too, so only what
    // changed is laid out anew, and a transfer at the line's speed does not re-render the log.
    if (!m_logCleared && m_pendingLog.isEmpty())
        return;
    const QString added = QString(m_pendingLog).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_logCleared) {
        m_pLog->setPlainText(added);
    } else {
        QTextCursor end(m_pLog->document());
        end.movePosition(QTextCursor::End);
        end.insertText(added);
    }
    m_pendingLog.clear();
    m_logCleared = false;
    // The newest line stays in view: every run writes how it ended last, below the five lines
    // the box has room for.
    QScrollBar* lines = m_pLog->verticalScrollBar();
    lines->setValue(lines->maximum());
    m_pLog->horizontalScrollBar()->setValue(0);
}

void CUpdaterDialog::SetFieldText(int id, const QString& text) {
    switch (id) {
    case kPackagePathField:
        m_pPackagePath->setText(text);
        // The end of the path, so the file's name is in view; the whole path in the tooltip.
        m_pPackagePath->setCursorPosition(int(text.size()));
        m_pPackagePath->setToolTip(text);
        break;
    case kPortStatusField:
        m_pPortStatus->setText(text);
        break;
    default:
        break;
    }
}

void CUpdaterDialog::SetVersionText(int id, const QByteArray& version) {
    if (id == kDeviceVersionField) {
        m_pDeviceVersion->setText(DecodeGbk(version));
    } else if (id == kPackageVersionField) {
        m_pPackageVersion->setText(DecodeGbk(version));
    }
}

void CUpdaterDialog::EnableUpgrade(bool enable) {
    m_pUpgrade->setEnabled(enable);
}

void CUpdaterDialog::SetProgress(int position) {
    m_pProgress->setValue(position);
}

void CUpdaterDialog::MessageBox(const QString& text, TextKind) {
    QMessageBox box(QMessageBox::NoIcon, lang::Tr(texts::kTitle), text, QMessageBox::Ok, this);
    // Wide enough for its caption next to the title bar's buttons, as the window system's own
    // boxes are; QMessageBox sizes itself by its text alone and overrides a minimum width.
    const QFontMetrics metrics(box.font());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.exec(); // ticks and receive events go on in its loop
}

std::optional<QString> CUpdaterDialog::ChooseOpenFile(const OpenFileRequest& request) {
    return m_chooseOpenFile(request);
}

void CUpdaterDialog::OnAbout() {
    CAboutDialog about(this);
    about.exec();
}

void CUpdaterDialog::AddMenuItems() {
    m_menu.Install(this, {
                             {kHelpCommand, kHelpItem, "helpAction", [this] { ShowGuide(this); }},
                             {kStationCommand, kStationItem, "stationAction",
                              [this] { OpenStationWindow(Engine().State().packagePath); }},
                             {kCheckUpdateCommand, texts::kCheckUpdateItem, "checkUpdateAction",
                              [this] { m_pUpdateBar->CheckNow(); }},
                             {kUpdateSettingsCommand, texts::kUpdateSettingsItem, "updateSettingsAction",
                              [this] { m_pUpdateBar->EditSettings(); }},
                             {kAboutCommand, kAboutItem, "aboutAction", [this] { OnAbout(); }},
                         });
#ifndef Q_OS_WIN
    // The edits keep their own menu (copy, select all) and get the items at its end.
    const auto withItems = [this](auto* edit) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            menu->addSeparator();
            menu->addActions(actions());
            menu->exec(edit->mapToGlobal(at));
        });
    };
    for (QLineEdit* edit : {m_pDeviceVersion, m_pPackageVersion, m_pPackagePath})
        withItems(edit);
    withItems(m_pLog);
#endif
}

#ifdef Q_OS_WIN
bool CUpdaterDialog::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && m_menu.HandleSystemCommand(msg->wParam)) {
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#else
// X11 and Wayland offer no system menu to extend: the items are in the window's context menu, which
// a right click anywhere opens.
void CUpdaterDialog::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addActions(actions());
    menu.exec(event->globalPos());
}
#endif

} // namespace waypatch::ui
