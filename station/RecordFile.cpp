// SPDX-License-Identifier: Apache-2.0
#include "station/RecordFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace waypatch {

RecordFile::~RecordFile() {
    Close();
}

bool RecordFile::Open(const QString& path) {
    Close();
    m_path = path;
    m_error.clear();
    // Kept though it failed: every later line tries the file again.
    return Reopen();
}

bool RecordFile::Append(const QJsonObject& record) {
    m_pending << QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    return Retry();
}

bool RecordFile::Retry() {
    if (m_path.isEmpty()) {
        m_pending.clear(); // no record was asked for
        return true;
    }
    while (!m_pending.isEmpty()) {
        if (!WriteLine(m_pending.first()))
            return false;
        m_pending.removeFirst();
    }
    // A file that could not be opened yet, or one removed (or its folder) since: the next line
    // must have somewhere to go.
    if (!IsCurrent() && !Reopen())
        return false;
    m_error.clear();
    return true;
}

#ifdef Q_OS_WIN

bool RecordFile::IsCurrent() const {
    return m_handle != nullptr;
}

void RecordFile::Close() {
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
}

bool RecordFile::Reopen() {
    Close();
    const std::wstring name = QFileInfo(m_path).absoluteFilePath().toStdWString();
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else appends.
    HANDLE handle = CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = qt_error_string(int(GetLastError()));
        return false;
    }
    m_handle = handle;
    return true;
}

bool RecordFile::WriteLine(const QByteArray& line) {
    if (!m_handle && !Reopen())
        return false;
    DWORD written = 0;
    if (!WriteFile(m_handle, line.constData(), DWORD(line.size()), &written, nullptr) ||
        written != DWORD(line.size()) || !FlushFileBuffers(m_handle)) {
        m_error = qt_error_string(int(GetLastError()));
        Close();
        return false;
    }
    return true;
}

#else

namespace {

// Stations sharing a file take turns: a line and its repair are never cut by another's.
class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(m_fd, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

// A station killed while it wrote may leave the start of a line: the kernel copies a write into
// the file a page at a time and gives up between pages when the process is killed. The next line
// would join it into one that no reader can parse. A last line without its line end is ended
// when it is a whole record, and cut away when it is not (it can never be read). False, with
// errno set, when the file cannot be mended.
bool EndWithWholeLine(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return true;
    char last = 0;
    if (::pread(fd, &last, 1, st.st_size - 1) != 1)
        return errno == EBADF; // not readable: appended to as it is
    if (last == '\n')
        return true;
    // Back to the last line end.
    off_t end = st.st_size;
    off_t cut = 0;
    char buffer[4096];
    while (end > 0 && cut == 0) {
        const off_t from = std::max<off_t>(0, end - off_t(sizeof buffer));
        const ssize_t n = ::pread(fd, buffer, std::size_t(end - from), from);
        if (n != end - from)
            return false;
        for (ssize_t i = n - 1; i >= 0; --i) {
            if (buffer[i] == '\n') {
                cut = from + i + 1;
                break;
            }
        }
        end = from;
    }
    QByteArray tail(std::size_t(st.st_size - cut), Qt::Uninitialized);
    if (::pread(fd, tail.data(), std::size_t(tail.size()), cut) != tail.size())
        return false;
    if (QJsonDocument::fromJson(tail).isObject())
        return ::write(fd, "\n", 1) == 1;
    return ::ftruncate(fd, cut) == 0;
}

} // namespace

bool RecordFile::IsCurrent() const {
    if (m_fd < 0)
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(m_path).constData(), &st) == 0 && st.st_ino == m_inode && st.st_dev == m_device;
}

void RecordFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RecordFile::Reopen() {
    Close();
    const QByteArray name = QFile::encodeName(m_path);
    // Read too, to mend a line a killed station left unfinished; a file this user may only write
    // to is appended to as it is.
    int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    struct stat st {};
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
    int error = errno;
    if (ok) {
        const FileLock lock(fd);
        ok = EndWithWholeLine(fd);
        error = errno; // before the lock is let go
    }
    if (!ok) {
        m_error = QString::fromLocal8Bit(std::strerror(error));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_fd = fd;
    m_inode = st.st_ino;
    m_device = st.st_dev;
    return true;
}

bool RecordFile::WriteLine(const QByteArray& line) {
    // A file removed (or replaced) since it was opened would take the line and lose it with its
    // inode: the line goes to the file that has the name now.
    if (!IsCurrent() && !Reopen())
        return false;
    const FileLock lock(m_fd);
    struct stat before {};
    ::fstat(m_fd, &before);
    const ssize_t n = ::write(m_fd, line.constData(), std::size_t(line.size()));
    int error = n < 0 ? errno : ENOSPC;
    if (n == ssize_t(line.size())) {
        if (::fdatasync(m_fd) == 0)
            return true;
        error = errno;
    }
    m_error = QString::fromLocal8Bit(std::strerror(error));
    // A part of a line would join the next line into one that no reader can parse, and a line the
    // disk may not hold is written again later: either way the file goes back to its last whole
    // line.
    if (n > 0 && ::ftruncate(m_fd, before.st_size) != 0)
        m_error += QStringLiteral("; a part of a line may be left");
    return false;
}

#endif

} // namespace waypatch
