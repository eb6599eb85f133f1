// SPDX-License-Identifier: Apache-2.0
#include "ui/StationWindow.h"

#include "package/Package.h"
#include "station/RecordCsv.h"
#include "sysinfo/Causes.h"
#include "ui/WindowTexts.h"

#include "station/RecordReport.h"
#include "ui/AboutDialog.h"
#include "ui/Artwork.h"
#include "ui/DayChart.h"
#include "ui/HelpWindow.h"
#include "ui/OpenFileDialog.h"
#include "ui/PortTile.h"
#include "ui/TrustLabel.h"
#include "ui/UpdateBar.h"
#include "ui/UpdateTexts.h"

#include "ui/Settings.h"
#include "ui/WorkplaceFields.h"
#include "upgrade/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace waypatch::ui {

namespace {

constexpr int kRefreshMs = 100;
constexpr char kCaption[] = QT_TRANSLATE_NOOP("waypatch", "多台升级 - GPS行车安全警示器升级工具");
constexpr char kHelpItem[] = QT_TRANSLATE_NOOP("waypatch", "帮助(&H)\tF1");
constexpr char kAboutItem[] = QT_TRANSLATE_NOOP("waypatch", "关于 Waypatch(&A)...");

// A text of the tables (upgrade/Texts.h, ui/WindowTexts.h) in the language chosen.
QString Words(const char* utf8) {
    return lang::Tr(utf8);
}

// A finished device is heard as well as seen: on Windows success and failure sound different (the
// system's own sounds); elsewhere the one bell there is.
void Cue(bool success) {
#ifdef Q_OS_WIN
    MessageBeep(success ? MB_OK : MB_ICONHAND);
#else
    (void)success;
    QApplication::beep();
#endif
}

// The batch box, as wide as its longest text needs: a spin box sizes itself for its text alone,
// not for the room its edit keeps around the text (2 px on each side, a pixel and the cursor
// after it), and the edit scrolls a text that does not fit, so the English "No limit" lost its
// first letter under the Windows style.
class CBatchBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    QSize sizeHint() const override { return Widened(QSpinBox::sizeHint()); }
    QSize minimumSizeHint() const override { return Widened(QSpinBox::minimumSizeHint()); }

private:
    QSize Widened(QSize hint) const {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        option.rect = QRect(QPoint(), hint);
        const QRect edit = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
        const QFontMetrics metrics(font());
        const int text = std::max(metrics.horizontalAdvance(specialValueText()),
                                  metrics.horizontalAdvance(prefix() + textFromValue(maximum()) + suffix()));
        const QMargins margins = lineEdit()->textMargins();
        const int needed = text + margins.left() + margins.right() + 2 * 2 + 2;
        hint.rwidth() += std::max(0, needed - edit.width());
        return hint;
    }
};

} // namespace

QString DefaultRecordPath(const QDate& day) {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QString::fromUtf8("Waypatch升级记录/%1.jsonl").arg(day.toString(Qt::ISODate)));
}

CStationWindow::CStationWindow(StationWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(std::move(options)),
      m_station(std::make_unique<Station>(m_options.station)) {
    setObjectName(QStringLiteral("station"));
    setWindowTitle(Words(kCaption));
    setWindowIcon(AppIcon());
    CreateControls();
    Retranslate();
    m_menu.Install(this, {
                             {kHelpCommand, kHelpItem, "helpAction", [this] { ShowGuide(this); }},
                             {kCheckUpdateCommand, texts::kCheckUpdateItem, "checkUpdateAction",
                              [this] { m_updateBar->CheckNow(); }},
                             {kUpdateSettingsCommand, texts::kUpdateSettingsItem, "updateSettingsAction",
                              [this] { m_updateBar->EditSettings(); }},
                             {kAboutCommand, kAboutItem, "aboutAction",
                              [this] {
                                  CAboutDialog about(this);
                                  about.exec();
                              }},
                         });
    setContextMenuPolicy(Qt::ActionsContextMenu);

    Station& s = *m_station;
    connect(&s, &Station::portAdded, this, &CStationWindow::AddTile);
    connect(&s, &Station::portChanged, this, &CStationWindow::MarkDirty);
    connect(&s, &Station::progress, this, [this](int slot, const RunFacts&) { MarkDirty(slot); });
    connect(&s, &Station::finished, this, [this](int slot, const RunEnd& end, const QJsonObject& record) {
        m_dayChart->Add(record);
        OnFinished(slot, end);
    });
    connect(&s, &Station::gone, this, &CStationWindow::MarkDirty);
    connect(&s, &Station::recordFailed, this, &CStationWindow::ShowRecordProblem);
    connect(&s, &Station::recordRecovered, this, [this] {
        m_problem->hide();
        if (!m_saidProblem.isEmpty())
            SayOnStderr(QStringLiteral("the record %1 is written again").arg(QDir::toNativeSeparators(m_recordPath)));
        m_saidProblem.clear();
        RefreshCounts();
    });
    connect(&s, &Station::runsEnded, this, [this] {
        if (m_closing)
            close();
    });

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &CStationWindow::Refresh);
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        for (int slot = 0; slot < m_station->PortCount(); ++slot) {
            const PortStatus status = m_station->Port(slot).status;
            if (status == PortStatus::Connecting || status == PortStatus::Updating)
                MarkDirty(slot);
        }
    });
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &CStationWindow::OpenDayRecord);

    ApplySettings();
    m_dayRecord = m_options.recordPath.isEmpty();
    if (m_dayRecord) {
        OpenDayRecord();
    } else {
        m_recordPath = m_options.recordPath;
        QString error;
        if (!s.OpenRecord(m_recordPath, &error))
            ShowRecordProblem(s.RecordError());
    }
    m_recordLine->setText(CStationWindow::tr("记录文件：%1").arg(QDir::toNativeSeparators(m_recordPath)));
    // The day so far, from before this window too.
    const QDate today = QDate::currentDate();
    const Report day = Summarize(ReadRecords({m_recordPath}, {today, today}, m_station->Record().Pending()).records);
    DaySummary summary = day.days.value(0);
    summary.day = today;
    m_dayChart->SetDay(summary);

    if (!m_options.package.isEmpty())
        SelectPackage(m_options.package);
    m_auto->setChecked(m_options.autoStart);
    s.Watch(m_options.autoStart);
    RefreshCounts();
    // The feed is asked once the window is up, in the background.
    m_updateBar->CheckLater();
}

CStationWindow::~CStationWindow() {
    // The station stops its runs as it goes, and tells of each: nothing of this window, half
    // destroyed, may hear it (the pointer is already empty while the station's destructor runs).
    m_station->disconnect(this);
    m_station.reset();
}

void CStationWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QWidget::changeEvent(event);
}

void CStationWindow::Retranslate() {
    setWindowTitle(Words(kCaption));
    m_select->setText(tr("选择升级文件"));
    m_packagePath->setPlaceholderText(tr("尚未选择升级文件"));
    m_auto->setText(tr("插上即升级"));
    m_startAll->setText(tr("全部开始"));
    m_batch->setSpecialValueText(tr("不限"));
    m_batch->setToolTip(tr("本批要升级的台数；0 为不限"));
    m_openRecord->setText(tr("打开记录"));
    m_export->setText(tr("导出"));
    m_batchLabel->setText(tr("本批"));
    m_devicesLabel->setText(tr("台"));
    if (!m_recordPath.isEmpty())
        m_recordLine->setText(tr("记录文件：%1").arg(QDir::toNativeSeparators(m_recordPath)));
    if (!m_packagePath->text().isEmpty())
        ShowPackage();
    m_menu.Retranslate();
    RefreshCounts();
    for (int slot = 0; slot < m_station->PortCount(); ++slot)
        MarkDirty(slot);
}

void CStationWindow::CreateControls() {
    auto* layout = new QVBoxLayout(this);

    auto* packageRow = new QHBoxLayout;
    m_select = new QPushButton(this);
    m_select->setObjectName(QStringLiteral("select"));
    m_packagePath = new QLineEdit(this);
    m_packagePath->setObjectName(QStringLiteral("packagePath"));
    m_packagePath->setReadOnly(true);
    m_packageVersion = new QLabel(this);
    m_packageVersion->setObjectName(QStringLiteral("packageVersion"));
    m_packageHash = new QLabel(this);
    m_packageHash->setObjectName(QStringLiteral("packageHash"));
    m_packageHash->setTextInteractionFlags(Qt::TextSelectableByMouse);
    packageRow->addWidget(m_select);
    packageRow->addWidget(m_packagePath, 1);
    packageRow->addWidget(m_packageVersion);
    packageRow->addWidget(m_packageHash);
    m_packageTrust = new CTrustLabel(false, this);
    packageRow->addWidget(m_packageTrust);
    layout->addLayout(packageRow);
    m_packageWarning = new QLabel(this);
    m_packageWarning->setObjectName(QStringLiteral("packageWarning"));
    m_packageWarning->setWordWrap(true);
    QPalette caution = m_packageWarning->palette();
    caution.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    m_packageWarning->setPalette(caution);
    m_packageWarning->hide();
    layout->addWidget(m_packageWarning);
    m_updateBar = new CUpdateBar(texts::kStationSwitchButton, this);
    layout->addWidget(m_updateBar);
    connect(m_updateBar, &CUpdateBar::packageReady, this, [this](const QString& path) {
        if (!UsePackage(path))
            m_updateBar->SetChosen(m_station->PackagePath(), m_station->PackageSha256().toLatin1());
    });

    auto* controlRow = new QHBoxLayout;
    m_auto = new QCheckBox(this);
    m_auto->setObjectName(QStringLiteral("auto"));
    m_startAll = new QPushButton(this);
    m_startAll->setObjectName(QStringLiteral("startAll"));
    m_batch = new CBatchBox(this);
    m_batch->setObjectName(QStringLiteral("batch"));
    m_batch->setRange(0, 99999);
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("remaining"));
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("counts"));
    m_openRecord = new QPushButton(this);
    m_openRecord->setObjectName(QStringLiteral("openRecord"));
    m_export = new QPushButton(this);
    m_export->setObjectName(QStringLiteral("export"));
    controlRow->addWidget(m_auto);
    controlRow->addWidget(m_startAll);
    controlRow->addSpacing(QFontMetrics(font()).height());
    m_batchLabel = new QLabel(this);
    controlRow->addWidget(m_batchLabel);
    controlRow->addWidget(m_batch);
    m_devicesLabel = new QLabel(this);
    controlRow->addWidget(m_devicesLabel);
    controlRow->addWidget(m_remaining);
    controlRow->addStretch(1);
    controlRow->addWidget(m_counts);
    controlRow->addSpacing(QFontMetrics(font()).height());
    controlRow->addWidget(m_openRecord);
    controlRow->addWidget(m_export);
    layout->addLayout(controlRow);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setAutoFillBackground(true);
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::Window, QColor(0xC6, 0x28, 0x28));
    warning.setColor(QPalette::WindowText, Qt::white);
    m_problem->setPalette(warning);
    m_problem->setMargin(QFontMetrics(font()).height() / 3);
    m_problem->hide();
    layout->addWidget(m_problem);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("tiles"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_tileArea = new QWidget(m_scroll);
    m_grid = new QGridLayout(m_tileArea);
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setWidget(m_tileArea);
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);

    m_dayChart = new CDayChart(this);
    layout->addWidget(m_dayChart);

    auto* bottomRow = new QHBoxLayout;
    m_recordLine = new QLabel(this);
    m_recordLine->setObjectName(QStringLiteral("recordLine"));
    m_recordLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_workplace = new CWorkplaceFields(this);
    bottomRow->addWidget(m_recordLine, 1);
    bottomRow->addWidget(m_workplace);
    layout->addLayout(bottomRow);

    connect(m_select, &QPushButton::clicked, this, &CStationWindow::OnSelectPackage);
    connect(m_auto, &QCheckBox::toggled, this, [this](bool on) { m_station->SetAutoStart(on); });
    connect(m_startAll, &QPushButton::clicked, this, &CStationWindow::OnStartAll);
    connect(m_batch, &QSpinBox::valueChanged, this, &CStationWindow::RefreshCounts);
    connect(m_openRecord, &QPushButton::clicked, this, &CStationWindow::OnOpenRecordFolder);
    connect(m_export, &QPushButton::clicked, this, &CStationWindow::OnExport);
    connect(m_workplace, &CWorkplaceFields::edited, this, &CStationWindow::OnWorkplaceEdited);
}

void CStationWindow::ApplySettings() {
    Settings* settings = m_options.settings;
    if (!settings)
        return;
    m_workplace->Set({settings->StationName(), settings->OperatorName()});
    OnWorkplaceEdited(m_workplace->Get());
    m_batch->setValue(settings->Batch());
    m_options.autoStart = m_options.autoStart || settings->AutoStart();
    if (m_options.package.isEmpty())
        m_options.package = settings->LastPackage();
    connect(m_auto, &QCheckBox::toggled, this, [settings](bool on) { settings->SetAutoStart(on); });
    connect(m_batch, &QSpinBox::valueChanged, this, [settings](int devices) { settings->SetBatch(devices); });
}

void CStationWindow::OnWorkplaceEdited(const Workplace& workplace) {
    m_station->SetWorkplace(workplace);
    if (m_options.settings) {
        m_options.settings->SetStationName(workplace.station);
        m_options.settings->SetOperatorName(workplace.operatorName);
    }
}

bool CStationWindow::SelectPackage(const QString& path) {
    if (m_station->IsRunning()) {
        // Another package under the runs going on would mix two packages in one batch.
        Box(Words(texts::kBusySelecting));
        return false;
    }
    return UsePackage(path);
}

bool CStationWindow::UsePackage(const QString& path) {
    PackageTrust refused;
    const PackageError error = m_station->SetPackage(path, nullptr, &refused);
    if (error == PackageError::Untrusted) {
        // Refused here, before any device is touched; the package chosen before stays.
        Box(CStationWindow::tr("%1\n\n原因：%2")
                .arg(Words(texts::TrustRefusalText(refused.Verdict())), TrustCause(refused, Language::Shown)));
        return false;
    }
    if (error != PackageError::None) {
        Box(Words(texts::PackageErrorText(error)));
        return false;
    }
    if (!m_station->PackageHasData())
        Box(Words(texts::kUpToDateBox));
    ShowPackage();

    if (m_options.settings)
        m_options.settings->SetLastPackage(m_station->PackagePath());
    m_updateBar->SetChosen(m_station->PackagePath(), m_station->PackageSha256().toLatin1());
    for (int slot = 0; slot < m_station->PortCount(); ++slot)
        MarkDirty(slot);
    // A device that waited for a package goes ahead now.
    m_station->SetAutoStart(m_auto->isChecked());
    return true;
}

void CStationWindow::ShowPackage() {
    m_packagePath->setText(m_station->PackagePath());
    m_packagePath->setCursorPosition(int(m_station->PackagePath().size()));
    m_packagePath->setToolTip(m_station->PackagePath());
    m_packageVersion->setText(tr("版本：%1").arg(DecodeGbk(m_station->PackageVersion())));
    const QString hash = m_station->PackageSha256();
    m_packageHash->setText(tr("SHA-256：%1").arg(hash.left(12)));
    m_packageHash->setToolTip(hash);
    m_packageTrust->Show(m_station->Trust());
    const QString missing = MissingBytesWarning(m_station->PackageMissingBytes());
    m_packageWarning->setText(missing);
    m_packageWarning->setVisible(!missing.isEmpty());
}

void CStationWindow::OnSelectPackage() {
    std::optional<QString> chosen;
    if (chooseOpenFile) {
        chosen = chooseOpenFile();
    } else {
        OpenFileRequest request;
        request.filter = Words(texts::kFileFilter);
        const QString remembered = m_options.settings ? m_options.settings->LastFolder() : QString();
        request.initialFolder = m_station->HasPackage() ? QFileInfo(m_station->PackagePath()).absolutePath() + '/'
                                : !remembered.isEmpty() ? remembered + '/'
                                                        : QCoreApplication::applicationDirPath() + '/';
        chosen = RunOpenFileDialog(this, request);
    }
    if (chosen)
        SelectPackage(*chosen);
}

void CStationWindow::OnStartAll() {
    if (!m_station->HasPackage()) {
        Box(CStationWindow::tr("请先点击\"选择升级文件\"按钮读取升级文件"));
        return;
    }
    if (m_station->Blocked()) {
        ShowRecordProblem(m_station->RecordError());
        return;
    }
    m_station->StartAll();
}

void CStationWindow::OnTileStart(int slot) {
    const StationPort& port = m_station->Port(slot);
    if (port.last && port.last->outcome == RunOutcome::Upgraded) {
        // The same unit done twice is a device taken off the bench too late; ask first.
        const auto answer =
            QMessageBox::question(this, Words(texts::kTitle), Words(texts::kRedoQuestion).arg(port.path));
        if (answer != QMessageBox::Yes)
            return;
    }
    if (m_station->Blocked()) {
        ShowRecordProblem(m_station->RecordError());
        return;
    }
    m_station->Start(slot);
}

void CStationWindow::AddTile(int slot) {
    auto* tile = new CPortTile(m_station->Port(slot).path, m_tileArea);
    connect(tile, &CPortTile::startAsked, this, [this, slot] { OnTileStart(slot); });
    m_tiles.push_back(tile);
    m_columns = 0; // laid out anew
    Reflow();
    MarkDirty(slot);
}

void CStationWindow::MarkDirty(int slot) {
    m_dirty.insert(slot);
    if (!m_refresh.isActive())
        m_refresh.start();
}

void CStationWindow::Refresh() {
    const qint64 now = m_station->ElapsedMs();
    for (int slot : std::as_const(m_dirty)) {
        if (slot >= 0 && slot < int(m_tiles.size()))
            m_tiles[std::size_t(slot)]->Show(m_station->Port(slot), m_station->PackageHasData(), now);
    }
    m_dirty.clear();
    RefreshCounts();
}

void CStationWindow::RefreshCounts() {
    const StationTally t = m_station->Tally();
    m_counts->setText(CStationWindow::tr("成功 %1　失败 %2　已是最新 %3　进行中 %4")
                          .arg(t.upgraded)
                          .arg(t.failed + t.interrupted)
                          .arg(t.upToDate)
                          .arg(t.running));
    const int batch = m_batch->value();
    const int done = t.upgraded + t.upToDate;
    m_remaining->setText(
        batch > 0 ? (done >= batch ? CStationWindow::tr("本批已完成") : tr("还剩 %n 台", nullptr, batch - done))
                  : QString());
    // The time taken goes on only while something runs: an idle station does nothing.
    if (t.running > 0 && !m_clock.isActive())
        m_clock.start();
    else if (t.running == 0)
        m_clock.stop();
}

void CStationWindow::Reflow() {
    if (m_tiles.empty())
        return;
    const int tileWidth = m_tiles.front()->minimumWidth() + m_grid->horizontalSpacing();
    const int width =
        m_scroll->viewport()->width() - m_grid->contentsMargins().left() - m_grid->contentsMargins().right();
    const int count = int(m_tiles.size());
    int columns = std::clamp(width / std::max(1, tileWidth), 1, count);
    // As many rows as the width asks for, the tiles spread evenly over them (eight in two rows of
    // four, not six and two).
    const int rows = (count + columns - 1) / columns;
    columns = (count + rows - 1) / rows;
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (CPortTile* tile : m_tiles)
        m_grid->removeWidget(tile);
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], int(i) / columns, int(i) % columns);
}

bool CStationWindow::eventFilter(QObject* watched, QEvent* event) {
    // The tiles' room is known once the scroll area's viewport has its new size.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        Reflow();
    return QWidget::eventFilter(watched, event);
}

void CStationWindow::OnFinished(int slot, const RunEnd& end) {
    MarkDirty(slot);
    if (m_station->Blocked())
        ShowRecordProblem(m_station->RecordError()); // one more result waits
    Cue(end.outcome == RunOutcome::Upgraded || end.outcome == RunOutcome::UpToDate);
}

void CStationWindow::ShowRecordProblem(const QString& why) {
    const QString path = QDir::toNativeSeparators(m_recordPath);
    QString text = Words(texts::kRecordProblem).arg(path, why);
    const qsizetype kept = m_station->Record().Pending().size();
    if (kept > 0)
        text += lang::Tr(texts::kRecordKept, int(kept));
    m_problem->setText(text);
    m_problem->show();
    // Also for whoever started the window from a terminal or keeps its output; said once a cause.
    const QString line = QStringLiteral("the record %1 cannot be written (%2): no new device is started until it "
                                        "can be; the results wait in memory")
                             .arg(path, why);
    if (line != m_saidProblem)
        SayOnStderr(line);
    m_saidProblem = line;
}

void CStationWindow::SayOnStderr(const QString& text) {
    const QByteArray line = QStringLiteral("waypatch: %1\n").arg(text).toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void CStationWindow::ReportUnrecorded() {
    if (m_station->TryRecord())
        return;
    const QList<QByteArray>& kept = m_station->Record().Pending();
    if (kept.isEmpty())
        return;
    QStringList lines;
    for (const QByteArray& line : kept) {
        lines << QString::fromUtf8(line.trimmed());
        SayOnStderr(QStringLiteral("not in the record: %1").arg(lines.back()));
    }
    QMessageBox box(QMessageBox::Warning, Words(texts::kTitle),
                    lang::Tr(texts::kRecordLost, int(kept.size()))
                        .arg(QDir::toNativeSeparators(m_recordPath), m_station->RecordError()),
                    QMessageBox::Ok, this);
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

void CStationWindow::OpenDayRecord() {
    const QDate today = QDate::currentDate();
    m_recordPath = DefaultRecordPath(today);
    QDir().mkpath(QFileInfo(m_recordPath).absolutePath());
    QString error;
    if (!m_station->OpenRecord(m_recordPath, &error))
        ShowRecordProblem(m_station->RecordError());
    if (m_recordLine)
        m_recordLine->setText(CStationWindow::tr("记录文件：%1").arg(QDir::toNativeSeparators(m_recordPath)));
    if (m_dayChart && m_dayChart->Day().day != today) {
        DaySummary fresh;
        fresh.day = today;
        m_dayChart->SetDay(fresh);
    }
    // The next day gets its own file.
    const qint64 untilMidnight = QDateTime::currentDateTime().msecsTo(QDateTime(today.addDays(1), QTime(0, 0)));
    m_midnight.start(int(std::clamp<qint64>(untilMidnight + 1000, 1000, 24 * 3600 * 1000)));
}

void CStationWindow::OnOpenRecordFolder() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_recordPath).absolutePath()));
}

bool CStationWindow::ExportRecords(const QString& path, const ExportChoice& choice, QString* error) {
    // This PC's records: the folder of its day files, or the one file it was given.
    QStringList paths = choice.folders;
    const QString own = m_dayRecord ? QFileInfo(m_recordPath).absolutePath() : m_recordPath;
    if (QFileInfo::exists(own))
        paths.prepend(own);
    QString why;
    const auto files = RecordFiles(paths, &why);
    if (!files) {
        *error = why;
        return false;
    }
    // Lines that wait for the record to be writable again belong to their day too.
    const RecordSet set = ReadRecords(*files, {choice.from, choice.to}, m_station->Record().Pending());
    if (!set.problems.isEmpty()) {
        *error = set.problems.join(CStationWindow::tr("；"));
        return false;
    }
    return WriteRecordsCsv(path, set.records, error);
}

void CStationWindow::OnExport() {
    std::optional<ExportChoice> days;
    if (chooseExportDays) {
        days = chooseExportDays();
    } else {
        CExportDialog dialog(QDate::currentDate(),
                             m_options.settings ? m_options.settings->ExportFolders() : QStringList(), this);
        if (dialog.exec() == QDialog::Accepted)
            days = dialog.Choice();
    }
    if (!days)
        return;
    if (m_options.settings)
        m_options.settings->SetExportFolders(days->folders);
    std::optional<QString> chosen;
    if (chooseExportFile) {
        chosen = chooseExportFile(*days);
    } else {
        const QString name = days->from == days->to ? days->from.toString(Qt::ISODate)
                                                    : CStationWindow::tr("%1至%2").arg(days->from.toString(Qt::ISODate),
                                                                                       days->to.toString(Qt::ISODate));
        const QString suggested =
            QFileInfo(m_recordPath).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".csv");
        const QString path = QFileDialog::getSaveFileName(this, CStationWindow::tr("导出记录"), suggested,
                                                          CStationWindow::tr("CSV 表格 (*.csv)"));
        if (!path.isEmpty())
            chosen = path;
    }
    if (!chosen)
        return;
    QString error;
    if (!ExportRecords(*chosen, *days, &error))
        Box(Words(texts::kExportFailed).arg(QDir::toNativeSeparators(*chosen), error));
}

void CStationWindow::Box(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Words(texts::kTitle), text, QMessageBox::Ok, this);
    box.exec();
}

#ifdef Q_OS_WIN
bool CStationWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && m_menu.HandleSystemCommand(msg->wParam)) {
        *result = 0;
        return true;
    }
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

void CStationWindow::closeEvent(QCloseEvent* event) {
    if (m_closing || !m_station->IsRunning()) {
        // Results the record never took are not lost without a word.
        ReportUnrecorded();
        event->accept();
        return;
    }
    const int running = m_station->Tally().running;
    const auto answer =
        QMessageBox::question(this, Words(texts::kTitle), lang::Tr(texts::kCloseQuestion, int(running)));
    event->ignore();
    if (answer != QMessageBox::Yes)
        return;
    // Stopped as the command stops them: nothing more is sent, each is recorded as interrupted;
    // the window closes once the last has ended.
    m_closing = true;
    m_station->Stop();
}

} // namespace waypatch::ui
