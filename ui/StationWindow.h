// SPDX-License-Identifier: Apache-2.0
#pragma once
// 多台升级: the station in a window. One tile per port; devices plugged in are found as they come,
// upgraded on their own (插上即升级) or when started, and each one that finishes is a line of the
// day's record. Counts toward a batch, a sound for each finished device, the record opened or
// exported as a spreadsheet, and a question before closing on runs under way.

#include "station/Station.h"
#include "ui/ExportDialog.h"
#include "ui/WindowMenu.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace waypatch::ui {

class CDayChart;
class CPortTile;
class CTrustLabel;
class CUpdateBar;

class CWorkplaceFields;
class Settings;

struct StationWindowOptions {
    StationOptions station;
    QString package; // chosen as the window opens; empty: none yet
    bool autoStart = false;
    QString recordPath; // empty: a file per day in the user's documents folder
    // What is remembered between sessions; none: nothing is read or kept.
    Settings* settings = nullptr;
};

// Where the record goes when none is given: the user's documents folder, a file per day.
QString DefaultRecordPath(const QDate& day);

class CStationWindow : public QWidget {
    Q_OBJECT
public:
    explicit CStationWindow(StationWindowOptions options, QWidget* parent = nullptr);
    ~CStationWindow() override;

    Station& GetStation() { return *m_station; }
    // Chooses `path` as if it had been picked with "选择升级文件"; false when it cannot be used.
    bool SelectPackage(const QString& path);
    // The line of the vendor's feed: a newer package switched to with a click, also while runs
    // are under way (they finish with their own package; runs that start afterwards use the new one).
    CUpdateBar& UpdateBar() { return *m_updateBar; }
    // Writes the records of the chosen days, this PC's and those of the folders chosen, as CSV to
    // `path`; false, with `error` set, when it cannot.
    bool ExportRecords(const QString& path, const ExportChoice& choice, QString* error);
    QString RecordPath() const { return m_recordPath; }
    // The Open dialog, the export's days and file, replaceable so tests can answer them.
    std::function<std::optional<QString>()> chooseOpenFile;
    std::function<std::optional<ExportChoice>()> chooseExportDays;
    std::function<std::optional<QString>(const ExportChoice&)> chooseExportFile;

protected:
    void closeEvent(QCloseEvent* event) override;
    // QEvent::LanguageChange: the texts again, in the language chosen now.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void CreateControls();
    void Retranslate();
    // The chosen package: path, version, hash, signature, bytes missing.
    void ShowPackage();
    void OnSelectPackage();
    // The package from now on, whatever runs are under way.
    bool UsePackage(const QString& path);
    void OnExport();
    void OnOpenRecordFolder();
    void OnStartAll();
    void OnTileStart(int slot);
    void AddTile(int slot);
    void MarkDirty(int slot);
    void Refresh();
    void RefreshCounts();
    void Reflow();
    void OnFinished(int slot, const RunEnd& end);
    void ShowRecordProblem(const QString& why);
    // Lines kept when the window closes: on standard error and in a box.
    void ReportUnrecorded();
    static void SayOnStderr(const QString& text);
    void OpenDayRecord();
    void ApplySettings();
    void OnWorkplaceEdited(const Workplace& workplace);
    void Box(const QString& text);

    StationWindowOptions m_options;
    CWindowMenu m_menu;
    std::unique_ptr<Station> m_station;
    QString m_recordPath;
    QString m_saidProblem; // the record's problem as last said on standard error
    bool m_dayRecord = false;
    bool m_closing = false;

    QPushButton* m_select = nullptr;
    QLineEdit* m_packagePath = nullptr;
    QLabel* m_packageVersion = nullptr;
    QLabel* m_packageHash = nullptr;
    CTrustLabel* m_packageTrust = nullptr;
    QLabel* m_packageWarning = nullptr; // bytes missing from the package
    CUpdateBar* m_updateBar = nullptr;
    QCheckBox* m_auto = nullptr;
    QPushButton* m_startAll = nullptr;
    QSpinBox* m_batch = nullptr;
    QLabel* m_batchLabel = nullptr;   // 本批
    QLabel* m_devicesLabel = nullptr; // 台
    QLabel* m_remaining = nullptr;
    QLabel* m_counts = nullptr;
    QPushButton* m_openRecord = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_recordLine = nullptr;
    CWorkplaceFields* m_workplace = nullptr;
    CDayChart* m_dayChart = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_tileArea = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<CPortTile*> m_tiles;
    int m_columns = 0;

    QSet<int> m_dirty;
    QTimer m_refresh; // tiles drawn again at most ten times a second
    QTimer m_clock;   // the time taken, while runs are under way
    QTimer m_midnight;
};

} // namespace waypatch::ui
