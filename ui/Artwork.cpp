// SPDX-License-Identifier: Apache-2.0
#include "ui/Artwork.h"

#include "lang/Language.h"

namespace waypatch::ui {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 96, 128, 256})
        icon.addFile(QStringLiteral(":/icons/waypatch-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap BannerPicture(const QSize& size, qreal devicePixelRatio) {
    // The banner's title is the window's caption: in the language the window speaks.
    QString name = QStringLiteral(":/images/banner");
    switch (lang::Installed()) {
    case lang::Language::SimplifiedChinese:
        break;
    case lang::Language::TraditionalChinese:
        name += QStringLiteral("-zh_TW");
        break;
    case lang::Language::English:
        name += QStringLiteral("-en");
        break;
    }
    const QPixmap source(name + (devicePixelRatio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png")));
    QPixmap fitted = source.scaled(size * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(devicePixelRatio);
    return fitted;
}

} // namespace waypatch::ui
