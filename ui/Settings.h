// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the program remembers between sessions, in one place: the language chosen, the last
// package and its folder, the station's 插上即升级, 本批, operator and PC name, the folders exported with it, and each
// window's size and position. Typed getters with defaults; a value that can no longer be used (a
// package removed, a folder gone, a number out of range, a geometry no window takes) is dropped as
// it is read, without a word.
//
// Where: the platform's place for settings (the registry on Windows, ~/.config on Linux); for the
// portable copy, which ships an empty waypatch.ini beside the programs, that file, as long as the
// folder takes files (a copy unpacked where the user may not write uses the platform's place).

#include "lang/Language.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;
class QWidget;

namespace waypatch::ui {

class Settings {
public:
    // This copy's settings, where the rules above put them.
    Settings();
    // Settings kept in the ini file `path` (created when it is missing).
    explicit Settings(const QString& iniPath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The ini beside the programs when this is the portable copy and its folder takes files;
    // empty otherwise.
    static QString PortableIni(const QString& programFolder);
    // Where these settings are kept: a file, or the registry's key.
    QString Location() const;

    // The last package chosen, while it is still there and still a package; empty otherwise.
    QString LastPackage();
    // The folder of the last package, while it is still there; empty otherwise.
    QString LastFolder();
    void SetLastPackage(const QString& path); // and its folder

    // The language chosen in the windows' menu; nothing (跟随系统) by default.
    std::optional<lang::Language> Language();
    void SetLanguage(std::optional<lang::Language> language);

    bool AutoStart(); // 插上即升级; off by default
    void SetAutoStart(bool on);
    int Batch(); // 本批; 0 (不限) by default
    void SetBatch(int devices);
    QString OperatorName(); // 操作员; empty by default
    void SetOperatorName(const QString& name);
    QString StationName(); // the PC's name for the record; empty: the computer's own
    void SetStationName(const QString& name);
    // Other PCs' record folders last exported with this one's, those still there.
    QStringList ExportFolders();
    void SetExportFolders(const QStringList& folders);

    // Gives `window` its remembered size and position; false (and the value dropped) when there is
    // none it can take.
    bool RestoreGeometry(QWidget& window, const QString& name);
    void SaveGeometry(const QWidget& window, const QString& name);

    // Writes what was set to its place now (it is written at the end anyway).
    void Sync();

private:
    void Drop(const QString& key);

    std::unique_ptr<QSettings> m_store;
};

} // namespace waypatch::ui
