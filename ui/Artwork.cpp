#include "ui/Artwork.h"

namespace waypatch::ui {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/waypatch-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap BannerPicture() {
    return QPixmap(QStringLiteral(":/images/banner.png"));
}

} // namespace waypatch::ui
