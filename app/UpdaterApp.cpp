#include "app/UpdaterApp.h"

#include "ui/DialogUnits.h"
#include "ui/Translations.h"
#include "ui/UpdaterDialog.h"

#include <QTimer>

namespace waypatch {

CUpdaterApp::CUpdaterApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Waypatch"));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
    setDesktopFileName(QStringLiteral("waypatch"));
    // Every text of the program is Chinese: the message boxes and the Open dialog get a font
    // that has the characters, and Qt's own button texts in the same language.
    const int pointSize = QApplication::font().pointSize();
    setFont(ui::DialogFont(pointSize > 0 ? pointSize : 9));
    ui::InstallQtTranslation(*this);
}

int CUpdaterApp::InitInstance() {
    ui::CUpdaterDialog dialog;
    const QStringList args = arguments();
    if (args.size() > 1) {
        const QString package = args[1];
        // Once the window is up, so a box about the file has the window behind it.
        QTimer::singleShot(0, &dialog, [&dialog, package] { dialog.SelectPackage(package); });
    }
    dialog.exec();
    // The dialog's result does not matter: closing the window is the normal end.
    return 0;
}

} // namespace waypatch
