// SPDX-License-Identifier: Apache-2.0
// waypatch-window-check: drives a running waypatch.exe from outside under wine
// (scripts/test-windows.sh). Waits for the main window, chooses the About item of its system menu
// (WM_SYSCOMMAND with the item's id), waits for the About box, takes a picture of both windows,
// then closes the About box and the main window. With --station, waits for the station window
// and for its record to hold LINES lines, takes a picture of it and closes it.
//
//   waypatch-window-check PICTURE.png
//   waypatch-window-check --station PICTURE.png RECORD LINES
// Exit status: 0 when every step worked, 1 otherwise (the failed step is printed).

#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <qt_windows.h>

#include <cstdio>
#include <functional>

namespace {

// The About item's command id, as the window adds it.
constexpr UINT kAboutCommand = 16;
const wchar_t kMainTitle[] = L"GPS道路安全警示系统";
const wchar_t kAboutTitle[] = L"关于 Waypatch";
const wchar_t kStationTitle[] = L"多台升级 - GPS行车安全警示器升级工具";

bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        Sleep(50);
    }
    return done();
}

HWND WaitForWindow(const wchar_t* title, int ms) {
    HWND window = nullptr;
    WaitFor(
        [&] {
            window = FindWindowW(nullptr, title);
            return window && IsWindowVisible(window);
        },
        ms);
    return window && IsWindowVisible(window) ? window : nullptr;
}

int Fail(const char* step) {
    std::fprintf(stderr, "waypatch-window-check: %s\n", step);
    return 1;
}

QRect WindowRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// What the screen shows inside `area`.
QImage Grab(const QRect& area) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = area.width();
    info.bmiHeader.biHeight = -area.height(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    QImage image;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, area.width(), area.height(), screen, area.x(), area.y(), SRCCOPY))
            image = QImage(static_cast<const uchar*>(bits), area.width(), area.height(), area.width() * 4,
                           QImage::Format_RGB32)
                        .copy();
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

// Whether a picture shows something: a window not yet painted, or a grab the screen refused, is
// one colour.
bool ShowsSomething(const QImage& image) {
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// A maximised window reaches past the screen's edges by its frame: only what is on the screen
// can be grabbed.
QImage GrabWindow(HWND window) {
    const QRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    QImage image;
    WaitFor([&] { return ShowsSomething(image = Grab(WindowRect(window) & screen)); }, 10000);
    return image;
}

int WholeLines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

int CheckStation(const QString& picture, const QString& record, int lines) {
    HWND station = WaitForWindow(kStationTitle, 30000);
    if (!station)
        return Fail("the station window did not appear");
    std::printf("station window up\n");
    if (!WaitFor([&] { return WholeLines(record) >= lines; }, 60000))
        return Fail("the station's record did not get its lines");
    std::printf("%d record lines\n", WholeLines(record));
    Sleep(1000); // the tiles repaint at most ten times a second
    const QImage image = GrabWindow(station);
    if (!ShowsSomething(image))
        return Fail("the picture of the station window shows nothing");
    if (!image.save(picture, "PNG"))
        return Fail("the picture could not be taken or saved");
    std::printf("picture %dx%d saved\n", image.width(), image.height());
    PostMessageW(station, WM_CLOSE, 0, 0);
    if (!WaitFor([&] { return !IsWindow(station); }, 10000))
        return Fail("the station window did not close");
    std::printf("closed\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--station"))
        return CheckStation(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]).toInt());
    if (argc != 2)
        return Fail("usage: waypatch-window-check PICTURE.png | --station PICTURE.png RECORD LINES");
    const QString picture = QString::fromLocal8Bit(argv[1]);

    HWND main = WaitForWindow(kMainTitle, 30000);
    if (!main)
        return Fail("the main window did not appear");
    std::printf("main window up\n");

    // Another process cannot read the system menu under wine (tst_systemmenu checks the item from
    // inside); choosing the item sends this command.
    PostMessageW(main, WM_SYSCOMMAND, kAboutCommand, 0);
    HWND about = WaitForWindow(kAboutTitle, 10000);
    if (!about)
        return Fail("choosing the About item opened no About box");
    std::printf("About box open\n");

    Sleep(1000); // let both windows paint
    const QRect area = WindowRect(main).united(WindowRect(about));
    const QImage image = Grab(area);
    if (!ShowsSomething(image))
        return Fail("the picture of the window shows nothing");
    if (!image.save(picture, "PNG"))
        return Fail("the picture could not be taken or saved");
    std::printf("picture %dx%d saved\n", image.width(), image.height());

    PostMessageW(about, WM_CLOSE, 0, 0);
    if (!WaitFor([&] { return !IsWindow(about); }, 10000))
        return Fail("the About box did not close");
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (!WaitFor([&] { return !IsWindow(main); }, 10000))
        return Fail("the main window did not close");
    std::printf("closed\n");
    return 0;
}
