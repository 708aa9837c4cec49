// Thin object wrapper of a raw window of the window class "EWnd". Every live window is found
// through one global handle map and receives its messages through the virtual WndProc.
#pragma once

#include "EMap.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

#include <cstdint>

class EWnd {
public:
    EWnd();
    virtual ~EWnd();
    EWnd(const EWnd&) = delete;
    EWnd& operator=(const EWnd&) = delete;

    virtual plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam);

    bool Create(uint32_t exStyle, uint32_t style, int x, int y, int width, int height, plat::WndHandle parent);
    void Destroy();
    void Redraw();
    void Repaint();

    plat::Canvas* GetDC();
    void ReleaseDC(plat::Canvas* dc);
    // Measures the text (GBK) in the font, on the given surface or on the window's own.
    void GetTextExtent(plat::Size* size, const char* text, plat::Canvas* dc, const plat::Font* font);

    plat::WndHandle GetHandle() const { return handle; }
    static EWnd* FromHandle(plat::WndHandle wnd);
    static plat::LResult StaticWndProc(plat::WndHandle wnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam);

    // The window map and class of all EWnd windows (exposed for tests and diagnostics).
    static EMap<void*, EWnd*>& WindowMap();
    static uint16_t ClassAtom();

protected:
    plat::WndHandle handle = 0;
    int32_t autoDelete = 0;
    int32_t width = 0;
    int32_t height = 0;

public:
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    void SetAutoDelete(bool on) { autoDelete = on ? 1 : 0; }
};
