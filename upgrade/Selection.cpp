// SPDX-License-Identifier: Apache-2.0
// Choosing a package: open it, read and check its header, prepare the blocks of its first section.

#include "lang/Language.h"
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

SelectionOutcome CUpgradeEngine::OnSelectPackage() {
    if (IsRunning()) {
        // Replacing the blocks under a running transfer would send a mix of two packages.
        MessageBox(texts::kBusySelecting, TextKind::Failure);
        return SelectionOutcome::Busy;
    }

    OpenFileRequest request;
    request.filter = lang::Tr(texts::kFileFilter);
    if (!m_strLastDir.isEmpty()) {
        request.initialFolder = m_strLastDir;
        ClearLog();
        AppendLog(texts::kFirstPrompt, TextKind::Prompt);
        ShowState();
    } else {
        request.initialFolder = ExecutableFolder();
    }

    const std::optional<QString> chosen = m_view.ChooseOpenFile(request);
    if (!chosen)
        return SelectionOutcome::Cancelled;
    const QString path = *chosen;
    m_view.SetFieldText(kPackagePathField, path);
    m_strLastDir = path.left(LastSeparator(path) + 1);

    // One reading of the file: what is sent from now on until the next choice, whatever happens to
    // the file on disk (rewritten, truncated, removed).
    // The keys are read at every choice, so a key installed meanwhile counts at once.
    PackageSnapshot snapshot;
    if (const PackageError error = TakeSnapshot(path, snapshot); error != PackageError::None)
        return RefuseSelection(error, snapshot.trust);
    return UsePackage(path, std::move(snapshot));
}

SelectionOutcome CUpgradeEngine::SelectSnapshot(const QString& path, PackageSnapshot snapshot) {
    if (IsRunning()) {
        MessageBox(texts::kBusySelecting, TextKind::Failure);
        return SelectionOutcome::Busy;
    }
    m_view.SetFieldText(kPackagePathField, path);
    m_strLastDir = path.left(LastSeparator(path) + 1);
    return UsePackage(path, std::move(snapshot));
}

SelectionOutcome CUpgradeEngine::UsePackage(const QString& path, PackageSnapshot snapshot) {
    // Only a reading whose signature check let it through is ever sent.
    if (!snapshot.trust.Allows())
        return RefuseSelection(PackageError::Untrusted, snapshot.trust);
    m_lastTrust = snapshot.trust;
    const PackageHeader header = snapshot.header;
    m_package = std::move(snapshot);

    m_strPackageVersion = VersionText(header.version.data(), 4);
    m_view.SetVersionText(kPackageVersionField, m_strPackageVersion);
    ShowState();
    m_nTotalBytes = header.total;
    ShowParkedProgress(); // the acknowledged bytes of the last run against the new total
    m_strPackagePath = path;

    const bool program = SectionPresent(header.programOffset, header.programLength);
    if (!program && !SectionPresent(header.gpsOffset, header.gpsLength)) {
        EnableUpgrade(false);
        MessageBox(texts::kUpToDateBox, TextKind::Result);
        AppendLog(texts::kUpToDateLog, TextKind::Result);
        ShowState();
        return SelectionOutcome::NothingToSend;
    }
    PrepareFirstSection();
    m_nPhase = program ? Phase::Program : Phase::Gps;
    m_nBlock = 0;
    EnableUpgrade(true);
    AppendLog(texts::kSecondPrompt, TextKind::Prompt);
    ShowState();
    return SelectionOutcome::Ready;
}

SelectionOutcome CUpgradeEngine::RefuseSelection(PackageError error, const PackageTrust& trust) {
    // The path box now shows the new file: the previous package must not stay ready to be sent.
    EnableUpgrade(false);
    m_lastTrust = trust;
    if (error == PackageError::Untrusted) {
        MessageBox(texts::TrustRefusalText(trust.Verdict()), TextKind::Failure);
        return SelectionOutcome::Untrusted;
    }
    MessageBox(texts::PackageErrorText(error), TextKind::Failure);
    switch (error) {
    case PackageError::TooSmall:
        return SelectionOutcome::TooSmall;
    case PackageError::Damaged:
        return SelectionOutcome::Damaged;
    case PackageError::CannotOpen:
    case PackageError::Untrusted:
    case PackageError::None:
        break;
    }
    return SelectionOutcome::OpenFailed;
}

void CUpgradeEngine::PrepareFirstSection() {
    const PackageHeader& h = m_package.header;
    const bool program = SectionPresent(h.programOffset, h.programLength);
    m_pBlockBuffer = program ? PrepareBlocks(m_package.program, h.programLength, kProgramBlockSize)
                             : PrepareBlocks(m_package.gps, h.gpsLength, kGpsBlockSize);
    m_pBlockData = m_pBlockBuffer->Block(0);
    if (program)
        g_nLastProgramBlock = std::int32_t(m_pBlockBuffer->LastBlock());
    else
        g_nLastGpsBlock = std::int32_t(m_pBlockBuffer->LastBlock());
}

} // namespace waypatch
