// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station's record: one JSON line per finished device, appended to a file that may be shared
// with earlier days and earlier stations.
//
// Each line goes to the disk in one write on a file opened for appending, and is synced before the
// next run may rely on it: a station killed at any moment leaves only whole lines (the start of
// one at most, when the kernel cut a write short, which the next station to open the file mends
// before it writes). A line that
// cannot be written (a full disk, a folder without the right, the file removed along with its
// folder) is kept in memory and written, in order, as soon as the file takes lines again.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace waypatch {

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens (creating it) `path` for appending. False, with Error() saying why, when it cannot;
    // the path is kept, and the next line or Retry() tries again.
    bool Open(const QString& path);
    // A record was asked for (whether or not its file could be opened).
    bool IsOpen() const { return !m_path.isEmpty(); }
    QString Path() const { return m_path; }

    // Appends the record as one line, after any lines still kept. False when it had to be kept.
    bool Append(const QJsonObject& record);
    // Tries again to write the lines kept, and makes sure the next line has a file to go to (the
    // file is opened again under its name where it was removed or replaced since); true when no
    // line is kept and the file takes lines.
    bool Retry();
    // Whether every line so far is on the disk.
    bool Healthy() const { return m_pending.isEmpty() && m_error.isEmpty(); }
    // Why the last write failed; empty when it worked.
    QString Error() const { return m_error; }
    // The lines not yet written, in order.
    const QList<QByteArray>& Pending() const { return m_pending; }

private:
    bool Reopen();
    // Open, and still the file its name names.
    bool IsCurrent() const;
    bool WriteLine(const QByteArray& line);
    void Close();

    QString m_path;
    QString m_error;
    QList<QByteArray> m_pending;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
    unsigned long long m_inode = 0;
    unsigned long long m_device = 0;
#endif
};

} // namespace waypatch
