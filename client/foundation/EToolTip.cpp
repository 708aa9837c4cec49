// EToolTip: measuring, placing and painting the tip.
#include "EToolTip.h"

#include "platform/Messages.h"
#include "platform/Window.h"

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr plat::Color kTipBack = plat::Rgb(255, 255, 231);
}

EToolTip::EToolTip(plat::WndHandle owner) {
    font = plat::CreateFont(plat::FontSpec{"宋体", 12, 400});
    CreateTipWindow(owner);
}

EToolTip::~EToolTip() = default;

void EToolTip::CreateTipWindow(plat::WndHandle owner) {
    parent = owner;
    Create(0, plat::WS_CHILD, 0, 0, 0, 0, owner);
}

plat::Size EToolTip::SetText(const char* t) {
    if (!t || !*t) return plat::Size{0, 0};
    multiLine = std::strstr(t, "\r\n") ? 1 : 0;
    size_t n = std::min<size_t>(std::strlen(t), sizeof(text) - 1);
    std::memcpy(text, t, n);
    text[n] = 0;
    plat::Size total{0, 0};
    if (!multiLine) {
        GetTextExtent(&total, text, nullptr, &font);
        lineHeight = total.cy;
    } else {
        std::string all(text);
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find("\r\n", start);
            bool last = end == std::string::npos;
            std::string line = all.substr(start, last ? std::string::npos : end - start);
            if (last && line.empty()) break; // nothing after the last CR LF
            plat::Size s;
            GetTextExtent(&s, line.empty() ? " " : line.c_str(), nullptr, &font);
            total.cx = std::max(total.cx, s.cx);
            total.cy += s.cy;
            lineHeight = s.cy;
            if (last) break;
            start = end + 2;
        }
    }
    return plat::Size{total.cx + 5, total.cy + 5};
}

void EToolTip::Show(plat::Point pt, const char* t, plat::WndHandle newParent) {
    if (!t || !*t) return Hide();
    if (newParent && newParent != parent) {
        // Re-parenting: the tip is made again as a child of the new parent.
        Destroy();
        CreateTipWindow(newParent);
    }
    plat::Size s = SetText(t);
    plat::InvalidateRect(handle, nullptr, true);
    plat::MoveWindow(handle, pt.x, pt.y, s.cx, s.cy);
    plat::ShowWindow(handle, plat::SW_SHOWNA);
    if (QWidget* w = plat::GetWidget(handle)) w->raise(); // top of the z-order, not activated
}

void EToolTip::Hide() {
    if (handle) plat::ShowWindow(handle, plat::SW_HIDE);
}

plat::LResult EToolTip::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case plat::WM_SETFOCUS:
        if (wParam) plat::SetFocus(static_cast<plat::WndHandle>(wParam));
        return 0;
    case plat::WM_PAINT: {
        plat::Canvas* dc = plat::BeginPaint(handle, nullptr);
        Paint(dc);
        plat::EndPaint(handle, dc);
        return 0;
    }
    case plat::WM_MOUSEMOVE:
        Hide();
        break;
    default:
        break;
    }
    return EWnd::WndProc(msg, wParam, lParam);
}

void EToolTip::Paint(plat::Canvas* dc) {
    dc->SetBkMode(plat::BK_TRANSPARENT);
    plat::Rect r{0, 0, width, height};
    dc->FillRect(r, kTipBack);
    dc->FrameRect(r, plat::Rgb(0, 0, 0));
    plat::Font old = dc->SelectFont(font);
    dc->SetTextColor(plat::Rgb(0, 0, 0));
    if (!multiLine) {
        dc->TextOut(3, 3, text);
    } else {
        std::string all(text);
        size_t start = 0;
        int y = 3;
        while (start < all.size()) {
            size_t end = all.find("\r\n", start);
            std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            dc->TextOut(3, y, line);
            y += lineHeight;
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
    dc->SelectFont(old);
}
