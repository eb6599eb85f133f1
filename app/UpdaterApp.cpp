#include "app/UpdaterApp.h"

#include "ui/DialogUnits.h"
#include "ui/UpdaterDialog.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace waypatch {

CUpdaterApp::CUpdaterApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Waypatch"));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
    setDesktopFileName(QStringLiteral("waypatch"));
    // Every text of the program is Chinese: the message boxes and the Open dialog get a font
    // that has the characters, and Qt's own button texts in the same language.
    const int pointSize = QApplication::font().pointSize();
    setFont(ui::DialogFont(pointSize > 0 ? pointSize : 9));
    // The portable Windows folder carries them in translations/ beside the program.
    auto* translator = new QTranslator(this);
    const QString texts = QStringLiteral("qtbase_zh_CN");
    if (translator->load(texts, applicationDirPath() + QStringLiteral("/translations")) ||
        translator->load(texts, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

int CUpdaterApp::InitInstance() {
    ui::CUpdaterDialog dialog;
    dialog.exec();
    // The dialog's result does not matter: closing the window is the normal end.
    return 0;
}

} // namespace waypatch
