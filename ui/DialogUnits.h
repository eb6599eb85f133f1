// SPDX-License-Identifier: Apache-2.0
#pragma once
// Positions and sizes in dialog units, turned into pixels the way dialog templates are: one
// horizontal unit is a quarter of the font's average character width, one vertical unit an eighth
// of its height. The window therefore grows and shrinks with its font and the screen's density.

#include <QFont>
#include <QRect>
#include <QSize>

namespace waypatch::ui {

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int baseX, int baseY) : m_nBaseX(baseX), m_nBaseY(baseY) {}

    // Average width of "A".."Z" and "a".."z", rounded half up, as dialog templates measure it.
    int BaseX() const { return m_nBaseX; }
    // The font's line height.
    int BaseY() const { return m_nBaseY; }

    int X(int units) const;
    int Y(int units) const;
    // Each edge is converted on its own, so adjacent controls stay adjacent.
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

private:
    int m_nBaseX;
    int m_nBaseY;
};

// The font of the windows: "宋体" where it is installed, otherwise a font of the system that has
// the Chinese characters, so no text shows as empty boxes; in 繁體中文 one made for its glyphs
// (Microsoft JhengHei UI on Windows, Noto Sans CJK TC on Linux).
QFont DialogFont(int pointSize);

} // namespace waypatch::ui
