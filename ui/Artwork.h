// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's pictures, from the resources built into it.

#include <QIcon>
#include <QPixmap>

namespace waypatch::ui {

// Icon 128, in every size that was drawn.
QIcon AppIcon();
// Bitmap 145, the window's banner (480 × 240) in the language installed (lang::Installed()), fitted
// into `size` (keeping its proportions) at the screen's `devicePixelRatio`, from the picture drawn
// twice as large where the screen is denser.
QPixmap BannerPicture(const QSize& size, qreal devicePixelRatio);

} // namespace waypatch::ui
