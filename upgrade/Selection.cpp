// Choosing a package: open it, read and check its header, prepare the blocks of its first section.

#include "upgrade/Texts.h"
#include "upgrade/UpgradeEngine.h"

#include <QCoreApplication>
#include <QDir>

namespace waypatch {

namespace {
int LastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}
} // namespace

QString CUpgradeEngine::ExecutableFolder() const {
    // The whole folder, however long its path.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

void CUpgradeEngine::OnSelectPackage() {
    if (IsRunning()) {
        // Replacing the blocks under a running transfer would send a mix of two packages.
        MessageBox(texts::kBusySelecting);
        return;
    }

    OpenFileRequest request;
    request.filter = QString::fromUtf8(texts::kFileFilter);
    if (!m_strLastDir.isEmpty()) {
        request.initialFolder = m_strLastDir;
        ClearLog();
        AppendLog(texts::kFirstPrompt);
        ShowState();
    } else {
        request.initialFolder = ExecutableFolder();
    }

    const std::optional<QString> chosen = m_view.ChooseOpenFile(request);
    if (!chosen)
        return;
    const QString path = *chosen;
    m_view.SetFieldText(kPackagePathField, path);
    m_strLastDir = path.left(LastSeparator(path) + 1);

    ClosePackage();
    m_filePackage.setFileName(path);
    // The path box now shows the new file: from here on a failure must not leave the previous
    // package ready to be sent.
    if (!m_filePackage.open(QIODevice::ReadOnly)) {
        EnableUpgrade(false);
        MessageBox(texts::kOpenFailed);
        return;
    }
    if (m_filePackage.size() < kHeaderSize) {
        EnableUpgrade(false);
        MessageBox(texts::kFileTooSmall);
        return;
    }

    std::uint8_t bytes[kHeaderSize];
    if (!ReadRegion(bytes, m_filePackage, 0, kHeaderSize)) {
        ClosePackage();
        EnableUpgrade(false);
        MessageBox(texts::kOpenFailed);
        return;
    }
    const PackageHeader header = ParseHeader(bytes);
    if (!HeaderIsSound(header)) {
        ClosePackage();
        EnableUpgrade(false);
        MessageBox(texts::kFileDamaged);
        return;
    }

    m_abPackageVersion = header.version;
    m_strPackageVersion = VersionText(header.version.data(), 4);
    m_view.SetVersionText(kPackageVersionField, m_strPackageVersion);
    ShowState();

    m_nProgramOffset = header.programOffset;
    m_nGpsOffset = header.gpsOffset;
    m_nProgramLength = header.programLength;
    m_nGpsLength = header.gpsLength;
    m_nTotalBytes = header.total;
    m_strPackagePath = path;

    if (!SectionPresent(m_nProgramOffset, m_nProgramLength) && !SectionPresent(m_nGpsOffset, m_nGpsLength)) {
        EnableUpgrade(false);
        MessageBox(texts::kUpToDateBox);
        AppendLog(texts::kUpToDateLog);
        ShowState();
        return;
    }
    if (!PrepareFirstSection()) {
        ClosePackage();
        EnableUpgrade(false);
        MessageBox(texts::kOpenFailed);
        return;
    }
    m_nPhase = SectionPresent(m_nProgramOffset, m_nProgramLength) ? 1 : 2;
    m_nBlock = 0;
    EnableUpgrade(true);
    AppendLog(texts::kSecondPrompt);
    ShowState();
}

bool CUpgradeEngine::PrepareFirstSection() {
    const bool program = SectionPresent(m_nProgramOffset, m_nProgramLength);
    auto blocks = program ? PrepareBlocks(m_filePackage, m_nProgramOffset, m_nProgramLength, kProgramBlockSize)
                          : PrepareBlocks(m_filePackage, m_nGpsOffset, m_nGpsLength, kGpsBlockSize);
    if (!blocks)
        return false;
    m_pBlockBuffer = std::move(blocks);
    m_pBlockData = m_pBlockBuffer->Block(0);
    if (program)
        g_nLastProgramBlock = std::int32_t(m_pBlockBuffer->LastBlock());
    else
        g_nLastGpsBlock = std::int32_t(m_pBlockBuffer->LastBlock());
    return true;
}

void CUpgradeEngine::ClosePackage() {
    if (m_filePackage.isOpen())
        m_filePackage.close();
}

} // namespace waypatch
