// SPDX-License-Identifier: Apache-2.0
#include "ui/HelpWindow.h"
#include "lang/Language.h"

#include "ui/Artwork.h"
#include "ui/WindowTexts.h"
#include "upgrade/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace waypatch::ui {

namespace {

constexpr char kGuidePage[] = "README.md";

QPointer<QWidget> g_open;

} // namespace

QString GuideFolder() {
    const QDir here(QCoreApplication::applicationDirPath());
    const QStringList candidates{here.filePath(QStringLiteral("guide")),
                                 here.filePath(QStringLiteral("../share/waypatch/guide"))};
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(QDir(folder).filePath(QLatin1String(kGuidePage))))
            return QDir(folder).canonicalPath();
    }
    return {};
}

bool ShowGuide(QWidget* parent) {
    if (g_open) {
        g_open->raise();
        g_open->activateWindow();
        return true;
    }
    const QString folder = GuideFolder();
    if (folder.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, lang::Tr(texts::kTitle), lang::Tr(texts::kGuideMissing), QMessageBox::Ok,
                        parent);
        box.exec();
        return false;
    }
    // A child of the window it was asked from: a modal window leaves its own children usable.
    auto* window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("guide"));
    window->setWindowTitle(lang::Tr(QT_TRANSLATE_NOOP("waypatch", "用户指南 - GPS行车安全警示器升级工具")));
    window->setWindowIcon(AppIcon());
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("guideText"));
    // Pages link to each other and to their pictures by relative paths; nothing leaves the folder
    // for the network.
    browser->setOpenExternalLinks(true);
    browser->setSearchPaths({folder});
    browser->setSource(QUrl::fromLocalFile(QDir(folder).filePath(QLatin1String(kGuidePage))),
                       QTextDocument::MarkdownResource);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    const int line = browser->fontMetrics().height();
    window->resize(line * 48, line * 40);
    window->show();
    g_open = window;
    return true;
}

} // namespace waypatch::ui
