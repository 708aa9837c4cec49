// EToolTip: a small owner-painted tip window showing one text of one or several lines in a light-yellow
// box; hides itself when the mouse moves over it.
#pragma once

#include "EWnd.h"

#include <string>
#include <vector>

class EToolTip : public EWnd {
public:
    explicit EToolTip(plat::WndHandle parent);
    ~EToolTip() override;

    // Stores the text (at most 1023 characters, GBK) and returns the window size it needs;
    // a null or empty text returns (0, 0) and keeps the stored text.
    plat::Size SetText(const char* text);
    // Shows the text at the point (parent client coordinates); a new parent moves the tip there.
    void Show(plat::Point pt, const char* text, plat::WndHandle newParent = 0);
    void Hide();
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;

    // The lines of a tip's text: a line ends at LF, with or without CR before it; nothing after the last
    // line end makes no line.
    static std::vector<std::string> Lines(const char* text);

    const char* GetText() const { return text; }
    bool IsMultiLine() const { return multiLine != 0; }
    int32_t GetLineHeight() const { return lineHeight; }
    plat::WndHandle GetParentWindow() const { return parent; }

protected:
    void Paint(plat::Canvas* dc);

private:
    void CreateTipWindow(plat::WndHandle owner);
    plat::Font font;
    int32_t multiLine = 0;
    int32_t lineHeight = 0;
    char text[1024] = {};
    plat::WndHandle parent = 0;
};
