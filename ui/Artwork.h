#pragma once
// The program's pictures, from the resources built into it.

#include <QIcon>
#include <QPixmap>

namespace waypatch::ui {

// Icon 128, in every size that was drawn.
QIcon AppIcon();
// Bitmap 145, the window's banner (480 × 240).
QPixmap BannerPicture();

} // namespace waypatch::ui
