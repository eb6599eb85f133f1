// SPDX-License-Identifier: Apache-2.0
// The user's guide as the help window renders it, in each language (docs/zh_CN, docs/zh_TW,
// docs/en): every page loaded into a QTextBrowser the way the help window loads its first page,
// every link followed as a click follows it, every picture loaded. A link or a picture that leads
// nowhere, a page that is not taken as Markdown, and Markdown left unrendered (a "**" the parser
// did not take) fail here; so does a page one language has and another lacks. The copies of the
// guides beside the programs are checked against their sources, and the help window is opened on
// them, in the windows' language and following a change of it. Every failure, refusal and cause
// the windows and the command can show is explained on each troubleshooting page, in the words the
// program says in that language, and no picture shows a path of the machine it was taken on.

#include "cli/CliTexts.h"
#include "lang/Language.h"
#include "sysinfo/CauseTexts.h"
#include "sysinfo/DoctorTexts.h"
#include "ui/HelpWindow.h"
#include "ui/UpdateTexts.h"
#include "ui/WindowTexts.h"
#include "update/UpdateTexts.h"
#include "upgrade/Texts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>

namespace {

using waypatch::lang::Language;

constexpr Language kLanguages[] = {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English};

// The guide in `language` as written, not a copy of it that might be stale.
QString SourceFolder(Language language) {
    return QStringLiteral(WAYPATCH_GUIDE_SOURCE "/") + waypatch::lang::Code(language);
}

// A test's rows, one for each language.
void AddLanguageColumn() {
    QTest::addColumn<Language>("language");
    for (Language language : kLanguages)
        QTest::newRow(qPrintable(waypatch::lang::Code(language))) << language;
}

struct PageParts {
    QStringList links;
    QStringList images;
};

// The links and pictures of the page a browser shows, as the document holds them.
PageParts PartsOf(const QTextDocument& document) {
    PageParts parts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                parts.images << format.toImageFormat().name();
            else if (format.isAnchor() && !format.anchorHref().isEmpty() && !parts.links.contains(format.anchorHref()))
                parts.links << format.anchorHref();
        }
    }
    return parts;
}

// A browser set up as the help window's.
std::unique_ptr<QTextBrowser> Browser(const QString& folder) {
    auto browser = std::make_unique<QTextBrowser>();
    browser->setOpenExternalLinks(true);
    browser->setSearchPaths({folder});
    browser->resize(800, 600);
    return browser;
}

// A resource as the document got it, whatever form the browser handed it over in.
QImage ImageOf(const QVariant& resource) {
    if (resource.canConvert<QImage>() && resource.typeId() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    if (resource.typeId() == QMetaType::QByteArray)
        return QImage::fromData(resource.toByteArray());
    return {};
}

QStringList GuidePages(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
}

// A text of the program as a pattern: what fills its %1, %2, %n … (a port, a block, a file, a count;
// "…" or "N"
// in the guide) is anything on the same line. The line end of a log line is not part of it.
QRegularExpression TextPattern(const char* utf8) {
    QString text = QString::fromUtf8(utf8);
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    QStringList pieces;
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("%(\\d|n)"))))
        pieces << QRegularExpression::escape(piece);
    return QRegularExpression(pieces.join(QStringLiteral("[^\\n]+?")));
}

// The words of the pictures, as tesseract reads them (at twice the size: the guide's pictures are at
// 96 dpi); empty with `error` set when it cannot.
QString ReadPicture(const QString& path, QString* error) {
    QTemporaryDir dir;
    const QImage image(path);
    const QString larger = dir.filePath(QStringLiteral("picture.png"));
    if (image.isNull() ||
        !image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(larger)) {
        *error = QStringLiteral("cannot read or enlarge ") + path;
        return {};
    }
    QProcess ocr;
    ocr.start(QStringLiteral("tesseract"),
              {larger, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("chi_sim+eng")});
    if (!ocr.waitForFinished(60000) || ocr.exitStatus() != QProcess::NormalExit || ocr.exitCode() != 0) {
        *error = QStringLiteral("tesseract failed on %1: %2").arg(path, QString::fromUtf8(ocr.readAllStandardError()));
        return {};
    }
    return QString::fromUtf8(ocr.readAllStandardOutput());
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstPageNamesTheVersion_data() { AddLanguageColumn(); }
    void firstPageNamesTheVersion();
    void samePagesInEveryLanguage();
    void page_data();
    void page();
    void everyPageIsReachable_data() { AddLanguageColumn(); }
    void everyPageIsReachable();
    void everyPictureIsUsed_data() { AddLanguageColumn(); }
    void everyPictureIsUsed();
    void helpWindowOpensTheCopyBesideTheProgram();
    void helpWindowFollowsTheLanguage();
    void everyFailureTextIsExplained_data();
    void everyFailureTextIsExplained();
    void everyUpdateTextIsExplained_data();
    void everyUpdateTextIsExplained();
    void picturesShowNoPathOfThisMachine();
    void cleanup() { waypatch::lang::Install(Language::SimplifiedChinese); }
};

Q_DECLARE_METATYPE(Language)

void TestGuide::initTestCase() {
    waypatch::lang::Install(Language::SimplifiedChinese);
    for (Language language : kLanguages)
        QVERIFY2(QFileInfo::exists(QDir(SourceFolder(language)).filePath(QStringLiteral("README.md"))),
                 qPrintable(SourceFolder(language)));
}

void TestGuide::firstPageNamesTheVersion() {
    // The guide says which version it describes: the one being built.
    QFETCH(Language, language);
    QFile first(QDir(SourceFolder(language)).filePath(QStringLiteral("README.md")));
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QString version =
        (language == Language::English ? QStringLiteral("Waypatch %1,") : QStringLiteral("Waypatch %1 版"))
            .arg(QStringLiteral(WAYPATCH_PROJECT_VERSION));
    QVERIFY2(QString::fromUtf8(first.readAll()).contains(version), qPrintable("README.md does not say " + version));
}

void TestGuide::samePagesInEveryLanguage() {
    // The help window keeps the page shown when the language changes, and a reader told "see
    // faq.md" finds it in any language: the same pages, by the same names.
    const QStringList pages = GuidePages(SourceFolder(Language::SimplifiedChinese));
    QVERIFY(!pages.isEmpty());
    for (Language language : kLanguages)
        QCOMPARE(GuidePages(SourceFolder(language)), pages);
}

void TestGuide::page_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("file");
    for (Language language : kLanguages) {
        for (const QString& name : GuidePages(SourceFolder(language)))
            QTest::addRow("%s/%s", qPrintable(waypatch::lang::Code(language)), qPrintable(name)) << language << name;
    }
}

void TestGuide::page() {
    QFETCH(Language, language);
    QFETCH(QString, file);
    const QDir folder(SourceFolder(language));
    auto browser = Browser(folder.path());
    const QUrl url = QUrl::fromLocalFile(folder.filePath(file));
    browser->setSource(url, QTextDocument::MarkdownResource);
    QTextDocument* document = browser->document();
    const QString text = document->toPlainText();
    QVERIFY2(!text.trimmed().isEmpty(), "the page renders empty");
    // Markdown the parser did not take shows up as its own marks in the text.
    for (const char* mark : {"**", "](", "![", "\n#"})
        QVERIFY2(!(QLatin1Char('\n') + text).contains(QLatin1String(mark)),
                 qPrintable(QStringLiteral("unrendered \"%1\" in %2").arg(QLatin1String(mark), file)));

    const PageParts parts = PartsOf(*document);
    for (const QString& href : parts.links) {
        const QUrl link(href);
        // Offline, and no anchors: QTextBrowser's Markdown gives headings no names to jump to.
        QVERIFY2(link.scheme().isEmpty() && link.isRelative(),
                 qPrintable(file + ": not a link inside the guide: " + href));
        QVERIFY2(!link.hasFragment(), qPrintable(file + ": an anchor: " + href));
        const QUrl target = url.resolved(link);
        const QFileInfo info(target.toLocalFile());
        QVERIFY2(info.isFile(), qPrintable(file + ": links to a missing file: " + href));
        QCOMPARE(info.absolutePath(), folder.absolutePath());
        QVERIFY2(info.suffix() == QLatin1String("md"), qPrintable(file + ": links to something not a page: " + href));

        // Followed as a click follows it: without saying it is Markdown.
        auto follower = Browser(folder.path());
        follower->setSource(url, QTextDocument::MarkdownResource);
        follower->setSource(target);
        QCOMPARE(follower->source(), target);
        QCOMPARE(follower->sourceType(), QTextDocument::MarkdownResource);
        QVERIFY2(!follower->document()->toPlainText().startsWith(QLatin1Char('#')),
                 qPrintable(file + ": " + href + " is shown as plain text"));
    }

    for (const QString& name : parts.images) {
        const QUrl image(name);
        QVERIFY2(image.scheme().isEmpty() && image.isRelative(),
                 qPrintable(file + ": a picture from outside: " + name));
        QVERIFY2(name.startsWith(QLatin1String("images/")), qPrintable(file + ": a picture outside images/: " + name));
        QVERIFY2(QFileInfo(url.resolved(image).toLocalFile()).isFile(),
                 qPrintable(file + ": a missing picture: " + name));
        const QImage loaded = ImageOf(document->resource(QTextDocument::ImageResource, image));
        QVERIFY2(!loaded.isNull(), qPrintable(file + ": a picture that does not load: " + name));
    }
}

void TestGuide::everyPageIsReachable() {
    // Each page is one click away from the first, or a few: none is left that only a file list finds.
    QFETCH(Language, language);
    const QDir folder(SourceFolder(language));
    QStringList reached{QStringLiteral("README.md")};
    for (int i = 0; i < reached.size(); ++i) {
        auto browser = Browser(folder.path());
        browser->setSource(QUrl::fromLocalFile(folder.filePath(reached[i])), QTextDocument::MarkdownResource);
        for (const QString& href : PartsOf(*browser->document()).links) {
            const QString name = QFileInfo(QUrl(href).path()).fileName();
            if (!reached.contains(name))
                reached << name;
        }
    }
    for (const QString& page : GuidePages(folder.path()))
        QVERIFY2(reached.contains(page), qPrintable(page + " is linked from no page"));
}

void TestGuide::everyPictureIsUsed() {
    // Every picture ships with the program: none that no page shows.
    QFETCH(Language, language);
    const QDir folder(SourceFolder(language));
    QStringList shown;
    for (const QString& page : GuidePages(folder.path())) {
        auto browser = Browser(folder.path());
        browser->setSource(QUrl::fromLocalFile(folder.filePath(page)), QTextDocument::MarkdownResource);
        shown << PartsOf(*browser->document()).images;
    }
    const QDir images(folder.filePath(QStringLiteral("images")));
    for (const QString& name : images.entryList(QDir::Files))
        QVERIFY2(shown.contains(QStringLiteral("images/") + name), qPrintable(name + " is shown on no page"));
}

namespace {

// A folder's files with their sizes, by their paths inside it.
QStringList FilesOf(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo info(it.next());
        files << QDir(folder).relativeFilePath(info.filePath()) + QLatin1Char(' ') + QString::number(info.size());
    }
    files.sort();
    return files;
}

QTextBrowser* OpenGuide() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("guide") && top->isVisible())
            return top->findChild<QTextBrowser*>(QStringLiteral("guideText"));
    }
    return nullptr;
}

} // namespace

void TestGuide::helpWindowOpensTheCopyBesideTheProgram() {
    // The build puts a copy of each guide beside the programs (and these tests), as the installers
    // do; each must be the guide as written, no file missing and none left over from an older one.
    for (Language language : kLanguages) {
        const QString copy = waypatch::ui::GuideFolder(language);
        QVERIFY2(!copy.isEmpty(), qPrintable("no guide beside the test program in " + waypatch::lang::Code(language)));
        QCOMPARE(QFileInfo(copy).fileName(), waypatch::lang::Code(language));
        QCOMPARE(FilesOf(copy), FilesOf(SourceFolder(language)));
    }

    // F1 opens the guide in the windows' language.
    for (Language language : kLanguages) {
        waypatch::lang::Install(language);
        QVERIFY(waypatch::ui::ShowGuide(nullptr));
        QTextBrowser* browser = OpenGuide();
        QVERIFY(browser);
        const QString copy = waypatch::ui::GuideFolder(language);
        QCOMPARE(browser->source(), QUrl::fromLocalFile(QDir(copy).filePath(QStringLiteral("README.md"))));
        QCOMPARE(browser->sourceType(), QTextDocument::MarkdownResource);
        QVERIFY(!PartsOf(*browser->document()).links.isEmpty());
        QPointer<QWidget> window = browser->window();
        window->close();
        QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }));
    }
}

void TestGuide::helpWindowFollowsTheLanguage() {
    // A change of language while the guide is open shows the page being read in the new language,
    // its pictures and links from that language's folder.
    waypatch::lang::Install(Language::SimplifiedChinese);
    QVERIFY(waypatch::ui::ShowGuide(nullptr));
    QTextBrowser* browser = OpenGuide();
    QVERIFY(browser);
    const auto pageIn = [](Language language, const char* page) {
        return QUrl::fromLocalFile(QDir(waypatch::ui::GuideFolder(language)).filePath(QLatin1String(page)));
    };
    browser->setSource(pageIn(Language::SimplifiedChinese, "troubleshooting.md"));
    const QString chinese = browser->document()->toPlainText();
    for (Language language : {Language::TraditionalChinese, Language::English, Language::SimplifiedChinese}) {
        waypatch::lang::Install(language);
        QVERIFY(QTest::qWaitFor([&] { return browser->source() == pageIn(language, "troubleshooting.md"); }));
        QCOMPARE(browser->sourceType(), QTextDocument::MarkdownResource);
        QCOMPARE(browser->searchPaths(), QStringList{waypatch::ui::GuideFolder(language)});
        QCOMPARE(browser->document()->toPlainText() == chinese, language == Language::SimplifiedChinese);
        const PageParts parts = PartsOf(*browser->document());
        QVERIFY(!parts.images.isEmpty());
        for (const QString& image : parts.images)
            QVERIFY2(!ImageOf(browser->document()->resource(QTextDocument::ImageResource, QUrl(image))).isNull(),
                     qPrintable(image));
    }
    QPointer<QWidget> window = browser->window();
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }));
}

void TestGuide::everyFailureTextIsExplained_data() {
    // From the program's own tables: a text added to one of them without an entry on each
    // language's page fails. The windows' and the engine's texts, and the causes the windows show,
    // in the words the program says in that language; the command's lines and its causes as it
    // writes them in English, and the English the record and --json carry of the causes the windows
    // show (the pages quote them so, for --json and the record).
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("text");
    for (Language language : kLanguages) {
        waypatch::lang::Install(language);
        const QString code = waypatch::lang::Code(language);
        int i = 0;
        const auto add = [&](const char* table, const auto& texts, bool translated) {
            i = 0;
            for (const char* text : texts)
                QTest::addRow("%s %s[%d]", qPrintable(code), table, i++)
                    << language << (translated ? waypatch::lang::Tr(text) : QString::fromUtf8(text));
        };
        add("engine", waypatch::texts::kFailureTexts, true);
        add("windows", waypatch::texts::kWindowFailureTexts, true);
        add("causes", waypatch::causes::kChinese, true);
        add("command causes", waypatch::causes::kEnglish, false);
        i = 0;
        for (const char* text : waypatch::causes::kRecorded)
            QTest::addRow("%s recorded causes[%d]", qPrintable(code), i++) << language << waypatch::lang::English(text);
        add("command", waypatch::clitexts::kFailureTexts, false);
        add("doctor", waypatch::doctortexts::kFindings, false);
    }
    waypatch::lang::Install(Language::SimplifiedChinese);
}

void TestGuide::everyFailureTextIsExplained() {
    QFETCH(Language, language);
    QFETCH(QString, text);
    QFile page(QDir(SourceFolder(language)).filePath(QStringLiteral("troubleshooting.md")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    // As the reader sees it: a mark that keeps Markdown from taking "(www." for a link is not text.
    QTextDocument rendered;
    rendered.setMarkdown(QString::fromUtf8(page.readAll()));
    const QString guide = rendered.toPlainText();
    const QRegularExpression pattern = TextPattern(text.toUtf8().constData());
    QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
    QVERIFY2(
        pattern.match(guide).hasMatch(),
        qPrintable(
            QStringLiteral("%1/troubleshooting.md does not quote \"%2\"").arg(waypatch::lang::Code(language), text)));
}

void TestGuide::everyUpdateTextIsExplained_data() {
    // Why a check or a download of the vendor's feed stopped, and the windows' lines of it: each on
    // the 在线更新 page, with what it means and what to do, in the words the program says in that
    // language. A text the program does not translate yet says itself in Simplified Chinese; the
    // other languages' pages then give their own words for it, and are held to the program's once
    // it translates it.
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("text");
    for (Language language : kLanguages) {
        waypatch::lang::Install(language);
        const QString code = waypatch::lang::Code(language);
        int i = 0;
        const auto add = [&](const char* table, const char* text) {
            const QString said = waypatch::lang::Tr(text);
            if (language == Language::SimplifiedChinese || said != QString::fromUtf8(text))
                QTest::addRow("%s %s[%d]", qPrintable(code), table, i) << language << said;
            ++i;
        };
        for (const char* text : waypatch::update::texts::kCauseTexts)
            add("cause", text);
        i = 0;
        for (const char* text : waypatch::texts::kUpdateLineTexts)
            add("line", text);
        for (const char* text :
             {waypatch::texts::kNewPackage, waypatch::texts::kUpToDate, waypatch::texts::kChosenCurrent,
              waypatch::texts::kDownloading, waypatch::texts::kDownloadButton, waypatch::texts::kStationSwitchButton})
            add("shown", text);
    }
    waypatch::lang::Install(Language::SimplifiedChinese);
}

void TestGuide::everyUpdateTextIsExplained() {
    QFETCH(Language, language);
    QFETCH(QString, text);
    QFile page(QDir(SourceFolder(language)).filePath(QStringLiteral("update.md")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QTextDocument rendered;
    rendered.setMarkdown(QString::fromUtf8(page.readAll()));
    const QString guide = rendered.toPlainText();
    const QRegularExpression pattern = TextPattern(text.toUtf8().constData());
    QVERIFY2(
        pattern.match(guide).hasMatch(),
        qPrintable(QStringLiteral("%1/update.md does not quote \"%2\"").arg(waypatch::lang::Code(language), text)));
}

void TestGuide::picturesShowNoPathOfThisMachine() {
    // The guide's readers are on Windows: no picture may show this machine's device files or
    // temporary folders. A picture of the README, taken on Linux, shows that the reading finds one.
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
        if (qEnvironmentVariableIsSet("CI") || qEnvironmentVariableIsSet("WAYPATCH_SET_UP"))
            QFAIL("tesseract is not installed (scripts/setup.sh installs tesseract-ocr-chi-sim)");
        QSKIP("tesseract is not installed: scripts/setup.sh installs it");
    }
    static const QRegularExpression machinePath(QStringLiteral("/(dev|tmp)/"));
    QString error;
    const QString linuxWords = ReadPicture(
        QDir(SourceFolder(Language::SimplifiedChinese)).filePath(QStringLiteral("../screenshots/lost.png")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(machinePath.match(linuxWords).hasMatch(),
             qPrintable("the reading finds no path in a Linux picture:\n" + linuxWords));

    // A picture one language's guide shares with another's (the same bytes) is read once.
    QSet<QByteArray> read;
    for (Language language : kLanguages) {
        const QDir images(QDir(SourceFolder(language)).filePath(QStringLiteral("images")));
        const QStringList pictures = images.entryList({QStringLiteral("*.png")}, QDir::Files);
        QVERIFY2(!pictures.isEmpty(), qPrintable(images.path()));
        for (const QString& name : pictures) {
            QFile file(images.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
            if (read.contains(sum))
                continue;
            read.insert(sum);
            const QString words = ReadPicture(images.filePath(name), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const QRegularExpressionMatch found = machinePath.match(words);
            QVERIFY2(!found.hasMatch(),
                     qPrintable(QStringLiteral("%1/%2 shows \"%3\": %4")
                                    .arg(waypatch::lang::Code(language), name, found.captured(), words)));
        }
    }
}

QTEST_MAIN(TestGuide)
#include "tst_guide.moc"
