// SPDX-License-Identifier: Apache-2.0
#pragma once
// The package library: one folder where downloaded packages are kept (升级文件 in the user's
// documents folder; WAYPATCH_LIBRARY names another). It keeps the newest five it downloaded
// itself and never deletes a file it did not download, the package that is chosen, or one a run
// still reads. Interrupted downloads wait in it under .partial/, named by the entry's SHA-256.
//
// The folder is the user's: a package taken from it is read and checked again like any chosen one.

#include "update/Verify.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace waypatch::update {

inline constexpr int kKeptPackages = 5;

struct LibraryPackage {
    QString path;      // absolute
    QString version;   // the feed's version text
    QByteArray sha256; // hex, as the feed listed it
    QDateTime added;   // when it was downloaded
};

class PackageLibrary {
public:
    static QString DefaultFolder();
    explicit PackageLibrary(const QString& folder = DefaultFolder());

    const QString& Folder() const { return m_folder; }

    // Packages it downloaded, newest first, those whose file is still there.
    QList<LibraryPackage> Packages() const;
    // The one with this SHA-256 (hex) whose file is still there and still has that SHA-256.
    std::optional<LibraryPackage> Find(const QByteArray& sha256) const;

    // Where the download of the entry with this SHA-256 waits while incomplete (and its
    // signature, PATH.minisig).
    QString PartialPath(const QByteArray& sha256) const;
    // Deletes the partial downloads of every other entry: only the feed's current package is ever
    // downloaded, so theirs would never go on.
    void DropOtherPartials(const QByteArray& sha256) const;

    // Moves a verified download in, complete, under a name the tool makes (VERSION-HASH.dat, its
    // signature beside it), and lets the oldest go past the newest five. The path in the library,
    // or nothing (`error` has the system's words).
    std::optional<QString> Add(const VerifiedPackage& package, Words* error = nullptr);

    // The newest package that reads and verifies now, checked as a chosen package is (TakeSnapshot
    // against `keys`, its SHA-256 against the one it was downloaded with); a package that no longer
    // does is passed over. Nothing when none does: `problem` says why of the newest.
    std::optional<LibraryPackage> Latest(const TrustedKeys& keys, Problem* problem = nullptr) const;

    // Deletes the downloaded packages past the newest five, but never a held one.
    void Prune() const;

private:
    QString m_folder;
};

// While one lives, the library deletes nothing at `path`: the chosen package of a window, the
// package of the station's runs. Within this process; on Windows an open file is not deleted
// anyway.
class LibraryHold {
public:
    explicit LibraryHold(const QString& path);
    ~LibraryHold();
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;
    const QString& Path() const { return m_path; }

    static bool IsHeld(const QString& path);

private:
    QString m_path;
};

} // namespace waypatch::update
