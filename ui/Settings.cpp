// SPDX-License-Identifier: Apache-2.0
#include "ui/Settings.h"

#include "package/Package.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <QWidget>

namespace waypatch::ui {

namespace {

constexpr char kPortableIni[] = "waypatch.ini";
constexpr int kMostBatch = 99999;

const QString kLastPackage = QStringLiteral("package/last");
const QString kLastFolder = QStringLiteral("package/folder");
const QString kLanguage = QStringLiteral("language");
const QString kAutoStart = QStringLiteral("station/autoStart");
const QString kBatch = QStringLiteral("station/batch");
const QString kOperator = QStringLiteral("station/operator");
const QString kStationName = QStringLiteral("station/name");
const QString kExportFolders = QStringLiteral("station/exportFolders");

QString GeometryKey(const QString& name) {
    return QStringLiteral("windows/%1").arg(name);
}

std::unique_ptr<QSettings> PlatformStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Waypatch"),
                                       QStringLiteral("Waypatch"));
}

} // namespace

Settings::Settings() {
    const QString portable = PortableIni(QCoreApplication::applicationDirPath());
    if (portable.isEmpty())
        m_store = PlatformStore();
    else
        m_store = std::make_unique<QSettings>(portable, QSettings::IniFormat);
}

Settings::Settings(const QString& iniPath) : m_store(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

Settings::~Settings() = default;

QString Settings::PortableIni(const QString& programFolder) {
    const QString ini = QDir(programFolder).filePath(QLatin1String(kPortableIni));
    // The installer ships no ini: its copy keeps its settings where the platform keeps them.
    if (!QFileInfo(ini).isFile())
        return {};
    // QSettings writes a new file beside the old and renames it: the folder itself must take files
    // (a folder's permissions on Windows are only known by trying).
    QTemporaryFile probe(QDir(programFolder).filePath(QStringLiteral("waypatch-XXXXXX.tmp")));
    if (!probe.open())
        return {};
    return ini;
}

QString Settings::Location() const {
    return m_store->fileName();
}

void Settings::Drop(const QString& key) {
    m_store->remove(key);
}

QString Settings::LastPackage() {
    const QString path = m_store->value(kLastPackage).toString();
    if (path.isEmpty())
        return {};
    // Removed, or no longer a package: chosen again it would only bring up a box.
    if (!QFileInfo(path).isFile() || ReadPackageInfo(path).error != PackageError::None) {
        Drop(kLastPackage);
        return {};
    }
    return path;
}

QString Settings::LastFolder() {
    const QString folder = m_store->value(kLastFolder).toString();
    if (folder.isEmpty())
        return {};
    if (!QFileInfo(folder).isDir()) {
        Drop(kLastFolder);
        return {};
    }
    return folder;
}

void Settings::SetLastPackage(const QString& path) {
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    m_store->setValue(kLastPackage, QDir::toNativeSeparators(info.absoluteFilePath()));
    m_store->setValue(kLastFolder, QDir::toNativeSeparators(info.absolutePath()));
}

std::optional<lang::Language> Settings::Language() {
    const QVariant value = m_store->value(kLanguage);
    if (!value.isValid())
        return std::nullopt;
    const auto language = lang::FromCode(value.toString());
    if (!language)
        Drop(kLanguage);
    return language;
}

void Settings::SetLanguage(std::optional<lang::Language> language) {
    if (language)
        m_store->setValue(kLanguage, lang::Code(*language));
    else
        m_store->remove(kLanguage);
}

bool Settings::AutoStart() {
    const QVariant value = m_store->value(kAutoStart);
    if (!value.isValid())
        return false;
    const QString text = value.toString();
    if (text != QLatin1String("true") && text != QLatin1String("false")) {
        Drop(kAutoStart);
        return false;
    }
    return text == QLatin1String("true");
}

void Settings::SetAutoStart(bool on) {
    m_store->setValue(kAutoStart, on);
}

int Settings::Batch() {
    const QVariant value = m_store->value(kBatch);
    if (!value.isValid())
        return 0;
    bool ok = false;
    const int devices = value.toString().toInt(&ok);
    if (!ok || devices < 0 || devices > kMostBatch) {
        Drop(kBatch);
        return 0;
    }
    return devices;
}

void Settings::SetBatch(int devices) {
    m_store->setValue(kBatch, devices);
}

QString Settings::OperatorName() {
    return m_store->value(kOperator).toString().trimmed();
}

void Settings::SetOperatorName(const QString& name) {
    m_store->setValue(kOperator, name.trimmed());
}

QString Settings::StationName() {
    return m_store->value(kStationName).toString().trimmed();
}

void Settings::SetStationName(const QString& name) {
    m_store->setValue(kStationName, name.trimmed());
}

QStringList Settings::ExportFolders() {
    const QStringList folders = m_store->value(kExportFolders).toStringList();
    QStringList there;
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir())
            there << folder;
    }
    if (there != folders)
        m_store->setValue(kExportFolders, there);
    return there;
}

void Settings::SetExportFolders(const QStringList& folders) {
    m_store->setValue(kExportFolders, folders);
}

bool Settings::RestoreGeometry(QWidget& window, const QString& name) {
    const QByteArray geometry = m_store->value(GeometryKey(name)).toByteArray();
    if (geometry.isEmpty())
        return false;
    // A position on a screen that is no longer there is brought onto one by Qt itself.
    if (!window.restoreGeometry(geometry)) {
        Drop(GeometryKey(name));
        return false;
    }
    return true;
}

void Settings::SaveGeometry(const QWidget& window, const QString& name) {
    m_store->setValue(GeometryKey(name), window.saveGeometry());
}

void Settings::Sync() {
    m_store->sync();
}

} // namespace waypatch::ui
