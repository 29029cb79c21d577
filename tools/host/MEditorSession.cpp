#include "MEditorSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
Display* D(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

MEditorSession::~MEditorSession()
{
    Close();
    m_host.resizeEditorWindow = nullptr;
    if (m_display)
    {
        if (window)
            XDestroyWindow(D(m_display), Window(window));
        XCloseDisplay(D(m_display));
    }
}

bool MEditorSession::Open(std::string& error)
{
    if (!m_display)
        m_display = XOpenDisplay(nullptr);
    if (!m_display)
    {
        error = "no X display";
        return false;
    }
    if (!m_host.GetEditorSize(width, height) || width <= 0 || height <= 0)
    {
        error = "the plug-in has no editor";
        return false;
    }
    Display* d = D(m_display);
    if (!window)
    {
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
        XSelectInput(d, Window(window), StructureNotifyMask | SubstructureNotifyMask);
        XMapWindow(d, Window(window));
        XSync(d, False);
    }
    // The host window follows every size the plug-in asks for, as a Linux host's does.
    m_host.resizeEditorWindow = [this](int32_t w, int32_t h) {
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            return false;
        XResizeWindow(D(m_display), Window(window), unsigned(w), unsigned(h));
        XSync(D(m_display), False);
        width = w;
        height = h;
        return true;
    };
    if (!m_host.OpenEditor(window))
    {
        error = "the plug-in did not open its editor";
        return false;
    }
    m_open = true;
    // The editor's window shows once the server has mapped it; its first paint follows.
    for (int32_t i = 0; i < 400; ++i)
    {
        Pump(5);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool viewable = false;
        if (XQueryTree(d, Window(window), &root, &parent, &children, &count))
        {
            for (unsigned k = 0; k < count; ++k)
            {
                XWindowAttributes a{};
                if (XGetWindowAttributes(d, children[k], &a) && a.map_state == IsViewable)
                    viewable = true;
            }
            if (children)
                XFree(children);
        }
        if (viewable)
            return true;
    }
    error = "the editor's window never showed";
    return false;
}

void MEditorSession::Pump(int32_t milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        m_host.IdleEditor();
        if (m_display)
            while (XPending(D(m_display)) > 0)
            {
                XEvent event;
                XNextEvent(D(m_display), &event);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

bool MEditorSession::Capture(std::vector<uint8_t>& rgba)
{
    if (!m_display || !window)
        return false;
    XSync(D(m_display), False);
    XImage* image = XGetImage(D(m_display), Window(window), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    rgba.assign(size_t(width) * size_t(height) * 4, 255);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* q = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            q[0] = uint8_t(p >> 16), q[1] = uint8_t(p >> 8), q[2] = uint8_t(p);
        }
    XDestroyImage(image);
    return true;
}

void MEditorSession::Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    Display* d = D(m_display);
    if (!d)
        return;
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx + fromX, ry + fromY, 0);
    XFlush(d);
    Pump(40);
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    Pump(40);
    const int32_t steps = 10;
    for (int32_t i = 1; i <= steps; ++i)
    {
        XTestFakeMotionEvent(d, -1, rx + fromX + (toX - fromX) * i / steps, ry + fromY + (toY - fromY) * i / steps, 0);
        XFlush(d);
        Pump(20);
    }
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    Pump(60);
}

bool MEditorSession::Resize(int32_t newWidth, int32_t newHeight)
{
    if (!m_open || !m_host.ResizeEditor(newWidth, newHeight))
        return false;
    Pump(50);
    return true;
}

void MEditorSession::GetEditorWindowSize(int32_t& editorWidth, int32_t& editorHeight)
{
    editorWidth = editorHeight = 0;
    if (!m_display || !window)
        return;
    XSync(D(m_display), False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(D(m_display), Window(window), &root, &parent, &children, &count))
        return;
    XWindowAttributes a{};
    if (count > 0 && XGetWindowAttributes(D(m_display), children[0], &a))
    {
        editorWidth = a.width;
        editorHeight = a.height;
    }
    if (children)
        XFree(children);
}

void MEditorSession::Close()
{
    if (!m_open)
        return;
    m_open = false;
    m_host.CloseEditor();
    Pump(20);
}

int32_t MEditorSession::CountChildren()
{
    if (!m_display || !window)
        return 0;
    XSync(D(m_display), False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(D(m_display), Window(window), &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return int32_t(count);
}

bool MWritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int32_t y = 0; y < height; ++y)
    {
        raw.push_back(0);
        const uint8_t* row = &rgba[size_t(y) * size_t(width) * 4];
        raw.insert(raw.end(), row, row + size_t(width) * 4);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& data) {
        const uint32_t n = uint32_t(data.size());
        const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        out.append(length, 4);
        std::string body(type, 4);
        body += data;
        out += body;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
        const char c[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        out.append(c, 4);
    };
    std::string header(13, '\0');
    for (int i = 0; i < 4; ++i)
    {
        header[size_t(i)] = char(uint32_t(width) >> (24 - 8 * i));
        header[size_t(4 + i)] = char(uint32_t(height) >> (24 - 8 * i));
    }
    header[8] = 8, header[9] = 6;
    chunk("IHDR", header);
    chunk("IDAT", std::string(packed.begin(), packed.end()));
    chunk("IEND", std::string());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}
