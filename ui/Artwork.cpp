// SPDX-License-Identifier: Apache-2.0
#include "ui/Artwork.h"

namespace waypatch::ui {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 96, 128, 256})
        icon.addFile(QStringLiteral(":/icons/waypatch-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap BannerPicture(const QSize& size, qreal devicePixelRatio) {
    const QPixmap source(devicePixelRatio > 1 ? QStringLiteral(":/images/banner@2x.png")
                                              : QStringLiteral(":/images/banner.png"));
    QPixmap fitted = source.scaled(size * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(devicePixelRatio);
    return fitted;
}

} // namespace waypatch::ui
