// SPDX-License-Identifier: Apache-2.0
#include "update/PackageLibrary.h"

#include <QDir>
#include <QStandardPaths>

namespace waypatch::update {

QString PackageLibrary::DefaultFolder() {
    const QString given = qEnvironmentVariable("WAYPATCH_LIBRARY");
    if (!given.isEmpty())
        return given;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("升级文件"));
}

PackageLibrary::PackageLibrary(const QString& folder) : m_folder(QDir(folder).absolutePath()) {}

} // namespace waypatch::update
