// SPDX-License-Identifier: Apache-2.0
#include "ui/AboutDialog.h"

#include "ui/Artwork.h"
#include "ui/DialogUnits.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace waypatch::ui {

CAboutDialog::CAboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(CAboutDialog::tr("关于 Waypatch"));
    setFont(DialogFont(9));
    const CDialogUnits du(font());
    setFixedSize(du.Size(235, 55));

    const QIcon appIcon = AppIcon();
    setWindowIcon(appIcon);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const QRect iconRect = du.Rect(11, 17, 0, 0);
    // An icon control takes the size of the icon itself.
    icon->setGeometry(iconRect.x(), iconRect.y(), 32, 32);
    icon->setPixmap(appIcon.pixmap(32, 32));

    auto* name = new QLabel(CAboutDialog::tr("Waypatch 1.0 版"), this);
    name->setObjectName(QStringLiteral("name"));
    name->setGeometry(du.Rect(40, 10, 119, 8));

    auto* notice = new QLabel(CAboutDialog::tr("按原样提供，不作任何担保"), this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setGeometry(du.Rect(40, 25, 119, 8));

    auto* ok = new QPushButton(CAboutDialog::tr("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(du.Rect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

} // namespace waypatch::ui
