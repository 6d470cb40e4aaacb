// Win32: the host's window a plain top-level window of its own class, run by
// the host's message loop; pictures copied from the screen and written
// through JUCE's PNG writer; the pointer moved and pressed with SendInput, as
// input from the mouse.
#include "HostWindow.h"

#include <juce_graphics/juce_graphics.h>

#include <windows.h>

const char* const HostWindow::clapApi = CLAP_WINDOW_API_WIN32;

struct HostWindow::Native
{
    HWND window = nullptr;
    HBRUSH background = nullptr;
};

namespace
{
const wchar_t* const windowClass = L"VeltraneTestHostWindow";

COLORREF asColorRef(unsigned long rgb) { return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }
} // namespace

Shot shotOfWindow(void* nativeWindow, const std::string& path)
{
    Shot result;
    const auto window = static_cast<HWND>(nativeWindow);
    RECT client {};
    if (!GetClientRect(window, &client))
        return result;
    POINT origin { 0, 0 };
    ClientToScreen(window, &origin);
    const int width = client.right - client.left, height = client.bottom - client.top;

    // What the screen shows there, the windows over this one included, as a
    // user sees it.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const auto previous = SelectObject(memory, bitmap);
    const bool copied = bitmap != nullptr && BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    if (copied)
    {
        juce::Image image(juce::Image::RGB, width, height, false);
        result.width = width;
        result.height = height;
        result.rgb.resize(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const auto* bgra = static_cast<const unsigned char*>(bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = bgra + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
                auto* q = result.rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
                image.setPixelAt(x, y, juce::Colour(p[2], p[1], p[0]));
            }
        const juce::File file(path);
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
            result = {};
    }
    SelectObject(memory, previous);
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return result;
}

HostWindow::HostWindow(uint32_t width, uint32_t height, unsigned long background) : native(std::make_unique<Native>())
{
    native->background = CreateSolidBrush(asColorRef(background));
    WNDCLASSEXW description {};
    description.cbSize = sizeof description;
    description.lpfnWndProc = DefWindowProcW;
    description.hInstance = GetModuleHandleW(nullptr);
    description.hCursor = LoadCursor(nullptr, IDC_ARROW);
    description.lpszClassName = windowClass;
    RegisterClassExW(&description); // fails harmlessly when a window before this one registered it
    // Borderless at the screen's corner, as the X11 host's window: its
    // client area is the whole window. It paints its own background, and
    // not over the panel embedded in it.
    native->window = CreateWindowExW(0, windowClass, L"host", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                                     static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    if (native->window == nullptr)
        return;
    SetClassLongPtrW(native->window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(native->background));
    ShowWindow(native->window, SW_SHOW);
    UpdateWindow(native->window);
    dispatchEvents();
}

HostWindow::~HostWindow()
{
    if (native->window != nullptr)
        DestroyWindow(native->window);
    dispatchEvents();
    DeleteObject(native->background);
}

bool HostWindow::open() const { return native->window != nullptr; }

clap_window_t HostWindow::clapWindow() const
{
    clap_window_t parent {};
    parent.api = CLAP_WINDOW_API_WIN32;
    parent.win32 = native->window;
    return parent;
}

void HostWindow::resize(uint32_t width, uint32_t height)
{
    SetWindowPos(native->window, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::pair<int, int> HostWindow::onScreen(int x, int y) const
{
    POINT point { x, y };
    ClientToScreen(native->window, &point);
    return { point.x, point.y };
}

Shot HostWindow::shot(const std::string& path) const { return shotOfWindow(native->window, path); }

// The thread's messages, the panel's windows' among them: on Windows a
// plug-in's window lives on the host's thread and hears only what the host's
// loop dispatches.
void HostWindow::dispatchEvents()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

namespace
{
bool send(DWORD flags, LONG x = 0, LONG y = 0)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.dwFlags = flags;
    return SendInput(1, &input, sizeof input) == 1;
}
} // namespace

// Absolute positions go in units of 1/65536 of the primary screen.
bool movePointer(int x, int y)
{
    const auto across = [](int at, int size) { return static_cast<LONG>((static_cast<long long>(at) * 65536 + size / 2) / size); };
    return send(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, across(x, GetSystemMetrics(SM_CXSCREEN)),
                across(y, GetSystemMetrics(SM_CYSCREEN)));
}

bool pressButton() { return send(MOUSEEVENTF_LEFTDOWN); }
bool releaseButton() { return send(MOUSEEVENTF_LEFTUP); }
bool clickButton() { return pressButton() && releaseButton(); }
