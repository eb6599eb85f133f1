// SPDX-License-Identifier: Apache-2.0
// Draws the program's icon and the window's banner picture. Run by scripts/make-artwork.sh; the
// pictures it writes are committed under res/.

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

const QColor kNight(0x12, 0x3a, 0x6b);
const QColor kBlue(0x2f, 0x7f, 0xd0);
const QColor kAsphalt(0x3c, 0x41, 0x48);
const QColor kAmber(0xff, 0xb3, 0x1a);
const QColor kRed(0xe0, 0x3c, 0x31);

// A road running from the bottom edge of `area` to a vanishing point, with dashed centre marks.
void DrawRoad(QPainter& p, const QRectF& area, double horizonY, double topHalfWidth, double bottomHalfWidth,
              double lineWidth) {
    const double cx = area.center().x();
    QPainterPath road;
    road.moveTo(cx - topHalfWidth, horizonY);
    road.lineTo(cx + topHalfWidth, horizonY);
    road.lineTo(cx + bottomHalfWidth, area.bottom());
    road.lineTo(cx - bottomHalfWidth, area.bottom());
    road.closeSubpath();
    p.fillPath(road, kAsphalt);

    // Edge lines
    p.setPen(QPen(QColor(0xf2, 0xf2, 0xf2), lineWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx - topHalfWidth * 0.9, horizonY), QPointF(cx - bottomHalfWidth * 0.9, area.bottom()));
    p.drawLine(QPointF(cx + topHalfWidth * 0.9, horizonY), QPointF(cx + bottomHalfWidth * 0.9, area.bottom()));

    // Centre dashes grow towards the viewer.
    const double depth = area.bottom() - horizonY;
    double t = 0.04;
    while (t < 1.0) {
        const double len = 0.05 + 0.12 * t;
        const double y0 = horizonY + depth * t * t;
        const double t1 = std::min(1.0, t + len);
        const double y1 = horizonY + depth * t1 * t1;
        const double w0 = lineWidth * (0.4 + 1.6 * t);
        QPainterPath dash;
        dash.moveTo(cx - w0 / 2, y0);
        dash.lineTo(cx + w0 / 2, y0);
        dash.lineTo(cx + w0, y1);
        dash.lineTo(cx - w0, y1);
        dash.closeSubpath();
        p.fillPath(dash, kAmber);
        t = t1 + len * 0.8;
    }
}

// A map pin whose point is at `tip`.
void DrawPin(QPainter& p, QPointF tip, double radius) {
    const QPointF centre(tip.x(), tip.y() - radius * 2.1);
    QPainterPath pin;
    pin.moveTo(tip);
    pin.cubicTo(QPointF(tip.x() - radius * 0.35, tip.y() - radius * 0.9),
                QPointF(centre.x() - radius, centre.y() + radius * 0.8), QPointF(centre.x() - radius, centre.y()));
    pin.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 180, -180);
    pin.cubicTo(QPointF(centre.x() + radius, centre.y() + radius * 0.8),
                QPointF(tip.x() + radius * 0.35, tip.y() - radius * 0.9), tip);
    QRadialGradient shade(centre - QPointF(radius * 0.4, radius * 0.4), radius * 2.2);
    shade.setColorAt(0, kRed.lighter(135));
    shade.setColorAt(1, kRed.darker(120));
    p.setPen(QPen(QColor(0x7a, 0x17, 0x10), std::max(1.0, radius * 0.08)));
    p.setBrush(shade);
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, radius * 0.42, radius * 0.42);
}

// A warning triangle with an exclamation mark, standing on `base`.
void DrawWarningSign(QPainter& p, QPointF base, double size) {
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), size * 0.06));
    p.drawLine(base, base - QPointF(0, size * 0.9));
    const QPointF top(base.x(), base.y() - size * 1.75);
    QPolygonF tri;
    tri << top << QPointF(base.x() - size * 0.58, base.y() - size * 0.8)
        << QPointF(base.x() + size * 0.58, base.y() - size * 0.8);
    p.setPen(QPen(kRed, size * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kAmber);
    p.drawPolygon(tri);
    p.setPen(QPen(Qt::black, size * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(base.x(), top.y() + size * 0.3), QPointF(base.x(), base.y() - size * 1.12));
    p.drawPoint(QPointF(base.x(), base.y() - size * 0.96));
}

// A satellite with two panels, sending arcs down to the left.
void DrawSatellite(QPainter& p, QPointF centre, double size) {
    p.save();
    p.translate(centre);
    p.rotate(-30);
    p.setPen(QPen(QColor(0x20, 0x30, 0x50), 1.2));
    p.setBrush(QColor(0x6f, 0xa8, 0xe8));
    p.drawRect(QRectF(-size * 1.6, -size * 0.3, size * 1.1, size * 0.6));
    p.drawRect(QRectF(size * 0.5, -size * 0.3, size * 1.1, size * 0.6));
    p.setBrush(QColor(0xd9, 0xdd, 0xe3));
    p.drawRoundedRect(QRectF(-size * 0.5, -size * 0.45, size, size * 0.9), 3, 3);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 200), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        const double r = size * (0.9 + 0.55 * i);
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 200 * 16, 50 * 16);
    }
}

QImage Icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QRectF tile(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
    QLinearGradient sky(tile.topLeft(), tile.bottomLeft());
    sky.setColorAt(0, kBlue);
    sky.setColorAt(1, kNight);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, s * 0.2, s * 0.2);
    p.fillPath(rounded, sky);
    p.setClipPath(rounded);
    DrawRoad(p, tile, s * 0.52, s * 0.05, s * 0.42, std::max(1.0, s * 0.025));
    p.setClipping(false);
    DrawPin(p, QPointF(s * 0.5, s * 0.55), s * 0.17);
    return image;
}

// The banner's words in one language: its title (the window's caption) and the line below it.
struct BannerWords {
    const char* suffix; // of the file's name: banner<suffix>.png
    const char* title;
    const char* subtitle;
    const char* font; // WenQuanYi's Traditional Chinese glyphs are few and uneven: Noto's for those
};

// One picture for each language the window speaks; banner.png is Simplified Chinese's, the
// source language's. Traditional Chinese has Taiwan's words (裝置, 資料).
const BannerWords kBannerWords[] = {
    {"", "GPS道路安全警示系统", "设备数据升级  ·  Waypatch", "WenQuanYi Micro Hei"},
    {"-zh_TW", "GPS道路安全警示系統", "裝置資料升級  ·  Waypatch", "Noto Sans CJK TC"},
    {"-en", "GPS Road Safety Warning System", "Device data upgrade  ·  Waypatch", "WenQuanYi Micro Hei"},
};

// The largest bold `family` font, up to `pixelSize`, in which `text` fits `width`: the English
// title is twice as long as the Chinese one and would run under the satellite.
QFont FittingFont(const QString& family, int pixelSize, const QString& text, double width) {
    QFont font(family);
    font.setBold(true);
    for (; pixelSize > 12; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

// Drawn at `scale` times its 480 x 240 size: the twice-as-large copy keeps the window's banner sharp
// on a screen at 150 or 200 %.
QImage Banner(int scale, const BannerWords& words) {
    const int w = 480, h = 240;
    QImage image(w * scale, h * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const double horizon = 128;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, kNight);
    sky.setColorAt(0.65, kBlue);
    sky.setColorAt(1, QColor(0xa9, 0xd4, 0xf5));
    p.fillRect(QRectF(0, 0, w, horizon), sky);

    QLinearGradient ground(0, horizon, 0, h);
    ground.setColorAt(0, QColor(0x5c, 0x9e, 0x4a));
    ground.setColorAt(1, QColor(0x2d, 0x5f, 0x2a));
    p.fillRect(QRectF(0, horizon, w, h - horizon), ground);

    // Distant hills
    QPainterPath hills;
    hills.moveTo(0, horizon);
    hills.cubicTo(60, horizon - 26, 120, horizon - 8, 170, horizon - 18);
    hills.cubicTo(230, horizon - 34, 300, horizon - 4, 360, horizon - 20);
    hills.cubicTo(410, horizon - 32, 450, horizon - 12, 480, horizon - 16);
    hills.lineTo(480, horizon);
    hills.closeSubpath();
    p.fillPath(hills, QColor(0x3f, 0x7d, 0x55));

    DrawRoad(p, QRectF(150, horizon, 180, h - horizon), horizon, 6, 150, 3);
    DrawWarningSign(p, QPointF(392, 206), 34);
    DrawSatellite(p, QPointF(410, 40), 16);
    DrawPin(p, QPointF(240, 150), 17);

    // Title
    const QString caption = QString::fromUtf8(words.title);
    p.setFont(FittingFont(QString::fromLatin1(words.font), 30, caption, 360));
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(22, 20, 360, 40), Qt::AlignLeft | Qt::AlignVCenter, caption);
    p.setPen(Qt::white);
    p.drawText(QRectF(20, 18, 360, 40), Qt::AlignLeft | Qt::AlignVCenter, caption);
    QFont sub(QString::fromLatin1(words.font));
    sub.setPixelSize(15);
    p.setFont(sub);
    p.setPen(QColor(0xe6, 0xf0, 0xfa));
    p.drawText(QRectF(22, 58, 360, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(words.subtitle));
    p.end();
    // A palette picture, like the bitmaps dialogs show.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
}

// A Windows icon file with one PNG image per size, as Explorer wants it at every scale (a single
// 32-pixel image goes blurry at 150 %).
bool SaveIco(const QList<int>& sizes, const QString& path) {
    QList<QByteArray> pngs;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Icon(size).save(&buffer, "PNG");
        pngs << png;
    }
    QByteArray ico;
    QDataStream out(&ico, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(sizes.size()); // reserved, type 1 (icon), count
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        out << quint8(size >= 256 ? 0 : size) << quint8(size >= 256 ? 0 : size) // 0 stands for 256
            << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(pngs[i].size()) << offset;
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        out.writeRawData(png.constData(), int(png.size()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

bool Save(const QImage& image, const QString& path) {
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("res");
    QDir().mkpath(out);
    bool ok = true;
    for (const BannerWords& words : kBannerWords) {
        const QString name = out + QStringLiteral("/banner") + QString::fromLatin1(words.suffix);
        ok = Save(Banner(1, words), name + QStringLiteral(".png")) && ok;
        ok = Save(Banner(2, words), name + QStringLiteral("@2x.png")) && ok;
    }
    for (int size : {16, 24, 32, 48, 64, 96, 128, 256})
        ok = Save(Icon(size), out + QStringLiteral("/waypatch-%1.png").arg(size)) && ok;
    // Icon 128 of the Windows executable, in the sizes Explorer and the task bar ask for at 100 to
    // 200 %.
    ok = SaveIco({16, 20, 24, 32, 40, 48, 64, 96, 256}, out + QStringLiteral("/waypatch.ico")) && ok;
    return ok ? 0 : 1;
}
