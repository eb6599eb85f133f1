// SPDX-License-Identifier: Apache-2.0
#include "ui/HelpWindow.h"

#include "ui/Artwork.h"
#include "ui/WindowTexts.h"
#include "upgrade/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace waypatch::ui {

namespace {

constexpr char kGuidePage[] = "README.md";

// The guide's window: on a change of language it shows the same page of the guide in the new
// language (every language's guide has the same pages), or its first page.
class GuideWindow : public QWidget {
public:
    GuideWindow(QWidget* parent, const QString& folder) : QWidget(parent, Qt::Window) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("guide"));
        setWindowIcon(AppIcon());
        browser_ = new QTextBrowser(this);
        browser_->setObjectName(QStringLiteral("guideText"));
        // Pages link to each other and to their pictures by relative paths; nothing leaves the
        // folder for the network.
        browser_->setOpenExternalLinks(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser_);
        const int line = browser_->fontMetrics().height();
        resize(line * 48, line * 40);
        Show(folder, QLatin1String(kGuidePage));
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            const QString folder = GuideFolder(lang::Installed());
            if (!folder.isEmpty() && folder != folder_) {
                const QString page = QFileInfo(browser_->source().toLocalFile()).fileName();
                Show(folder, QFileInfo::exists(QDir(folder).filePath(page)) ? page : QLatin1String(kGuidePage));
            }
        }
        QWidget::changeEvent(event);
    }

private:
    void Show(const QString& folder, const QString& page) {
        folder_ = folder;
        setWindowTitle(lang::Tr(QT_TRANSLATE_NOOP("waypatch", "用户指南 - GPS行车安全警示器升级工具")));
        browser_->clearHistory();
        browser_->setSearchPaths({folder});
        browser_->setSource(QUrl::fromLocalFile(QDir(folder).filePath(page)), QTextDocument::MarkdownResource);
    }

    QTextBrowser* browser_;
    QString folder_;
};

QPointer<QWidget> g_open;

} // namespace

QString GuideFolder(lang::Language language) {
    const QDir here(QCoreApplication::applicationDirPath());
    const QString code = lang::Code(language);
    const QStringList candidates{here.filePath(QStringLiteral("guide/") + code),
                                 here.filePath(QStringLiteral("../share/waypatch/guide/") + code)};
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
    const QString folder = GuideFolder(lang::Installed());
    if (folder.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, lang::Tr(texts::kTitle), lang::Tr(texts::kGuideMissing), QMessageBox::Ok,
                        parent);
        box.exec();
        return false;
    }
    // A child of the window it was asked from: a modal window leaves its own children usable.
    auto* window = new GuideWindow(parent, folder);
    window->show();
    g_open = window;
    return true;
}

} // namespace waypatch::ui
