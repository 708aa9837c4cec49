// EWnd: registration of the "EWnd" class, the handle map and the static window procedure.
#include "EWnd.h"

#include "platform/Messages.h"
#include "platform/Window.h"

#include <cstring>

namespace {

// Ties raw windows to C++ objects. Create leaves the object in a shared pointer, the static window
// procedure picks it up at WM_CREATE and enters it in the handle map, and from then on messages
// are looked up there and passed to the virtual WndProc. WM_NCDESTROY undoes the tie and may
// delete the object.
uint16_t g_classAtom = 0;
EWnd* g_creating = nullptr;

EMap<void*, EWnd*>& HandleMap() {
    static EMap<void*, EWnd*> map(10);
    return map;
}

void* Key(plat::WndHandle wnd) { return reinterpret_cast<void*>(wnd); }

} // namespace

EMap<void*, EWnd*>& EWnd::WindowMap() { return HandleMap(); }
uint16_t EWnd::ClassAtom() { return g_classAtom; }

EWnd::EWnd() {
    if (g_classAtom == 0) {
        plat::WindowClass cls;
        cls.name = "EWnd";
        cls.style = plat::CS_DBLCLKS;
        cls.proc = &EWnd::StaticWndProc;
        g_classAtom = plat::RegisterWindowClass(cls);
        // Sized once, before any entry exists, since Create refuses to work without the class
        // atom.
        if (g_classAtom) HandleMap().InitHashTable(131, true);
    }
}

EWnd::~EWnd() {
    // Otherwise WM_NCDESTROY would delete the object a second time.
    autoDelete = 0; // being deleted already
    Destroy();
}

// Expects no live window: success is read from handle, which StaticWndProc sets during WM_CREATE.
bool EWnd::Create(uint32_t exStyle, uint32_t style, int x, int y, int w, int h, plat::WndHandle parent) {
    if (g_classAtom == 0) return false;
    g_creating = this;
    plat::CreateParams p;
    p.exStyle = exStyle;
    p.style = style;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.parent = parent;
    plat::CreateWindow(g_classAtom, p);
    if (handle) return true;
    // An unclaimed pointer would bind the next window created to this object.
    g_creating = nullptr;
    return false;
}

plat::LResult EWnd::StaticWndProc(plat::WndHandle wnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (msg == plat::WM_CREATE && g_creating) {
        g_creating->handle = wnd;
        HandleMap()[Key(wnd)] = g_creating;
        // Cleared before WndProc sees WM_CREATE, so that a handler can create child windows of its
        // own.
        g_creating = nullptr;
    }
    EWnd* self = FromHandle(wnd);
    if (!self) return plat::DefaultWindowProc(wnd, msg, wParam, lParam);
    if (msg == plat::WM_SIZE) {
        // The low word is the width: lParam 0x00C80140 gives 320 by 200.
        self->width = plat::LoWord(static_cast<uintptr_t>(lParam));
        self->height = plat::HiWord(static_cast<uintptr_t>(lParam));
    }
    plat::LResult result = self->WndProc(msg, wParam, lParam);
    if (msg == plat::WM_NCDESTROY) {
        HandleMap().RemoveKey(Key(wnd));
        self->handle = 0;
        // Must stay last: the handler has run, the map entry is gone, and only the local result is
        // used afterwards.
        if (self->autoDelete) delete self;
    }
    return result;
}

plat::LResult EWnd::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    return plat::DefaultWindowProc(handle, msg, wParam, lParam);
}

EWnd* EWnd::FromHandle(plat::WndHandle wnd) {
    EWnd* obj = nullptr;
    return HandleMap().Lookup(Key(wnd), obj) ? obj : nullptr;
}

plat::Canvas* EWnd::GetDC() { return plat::GetDC(handle); }

void EWnd::ReleaseDC(plat::Canvas* dc) { plat::ReleaseDC(handle, dc); }

void EWnd::GetTextExtent(plat::Size* size, const char* text, plat::Canvas* dc, const plat::Font* font) {
    if (!size) return;
    bool own = dc == nullptr;
    if (own) dc = GetDC();
    plat::Font previous;
    // The surface may be the caller's, so its font is put back after measuring.
    if (font) previous = dc->SelectFont(*font);
    *size = dc->GetTextExtent(text ? std::string_view(text, std::strlen(text)) : std::string_view());
    if (font) dc->SelectFont(previous);
    if (own) plat::ReleaseDC(handle, dc); // measuring leaves nothing to show
}

void EWnd::Redraw() {
    if (handle) plat::RedrawWindow(handle, nullptr, plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_UPDATENOW);
}

void EWnd::Repaint() { Redraw(); }

void EWnd::Destroy() {
    if (handle) plat::DestroyWindow(handle);
}
