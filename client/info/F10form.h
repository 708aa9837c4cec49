// TTextForm: the company information pane. For the pane's security it shows up to 16 chapter titles in
// boxes and the chosen chapter's text below; chapters come from the F10 service and are kept per security
// and day in the user data folder. Fetches run off the user interface thread.
#pragma once

#include "info/F10Data.h"
#include "views/Cview.h"
#include "views/FrameServices.h"

#include <string>
#include <vector>

class QTextBrowser;

class TTextForm : public TChildView, public FrameCommandTarget {
public:
    TTextForm(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
              PaneNode* node);
    ~TTextForm() override;

    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    void NotifyQuotes(const QuoteTurn&) override {} // quotes change nothing here
    // A key posted to the pane (the frame's 后退 posts Esc) goes where a typed one does.
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;
    void LoadView() override;
    void Print() override;
    void ApplyDisplaySettings() override;
    // Writes the text in the program's code page, CR LF after each line; ".txt" is added to a name
    // without an extension.
    bool SaveText(std::string path) const;
    void Back();

    // Reads the title index (fetching it first when it is not today's); false when it cannot be had.
    // With done set, a fetch runs in the background and done follows with the result.
    bool LoadIndex();
    void ShowPage();
    void SelectTitle(int k);
    // The cache folder of the pane's security and its F10 market number; false when it has none.
    bool Locate(std::string* folder, std::string* code, int* market) const;

    // FrameCommandTarget: the securities this pane pages through, for a chart opened from it.
    uint32_t BuildBrowseList(int32_t* position) override;
    // The security before (-1) or after (+1) the pane's: in its source list when it has one, else in its
    // block, else in its market.
    STKPTR Neighbour(int step) const;
    // The right indent of the text in pixels (wide panes keep lines to a readable length).
    int RightIndent() const { return rightIndent_; }

    QTextBrowser* RichEdit1 = nullptr;
    uint32_t sourceList = 0; // a security-list handle (StkListCreate) to page through, or 0
    int32_t sourceIndex = 0;
    std::vector<F10Title> titles; // up to 16
    int current = 0;
    int fetches = 0; // requests sent (tests read it)
    // Where the boxes of the title area stand: the security box from x 10 and the previous/next box, each
    // as wide as its texts need and at least 75 and 85 pixels, and between them the chapter boxes, as many
    // to a row (at most 8) as the pane's width leaves room for.
    struct TitleBoxes {
        int nameRight = 85;
        int firstChapter = 95;
        int perRow = 0;
        int neighbourLeft = 105, neighbourRight = 190;
    };
    TitleBoxes TitleArea() const;
    int BoxesPerRow() const { return TitleArea().perRow; }
    // The text of the previous (-1) or next (+1) security's box, GBK; empty when there is none.
    std::string NeighbourLabel(int step) const;
    // The font of the title area.
    static const plat::Font& TitleFont();

protected:
    void FormPaint(plat::Canvas& c) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Esc goes back in the page; PageUp and PageDown step to the neighbour security; every other key that
    // reaches the pane is its own.
    void FormKeyDown(uint32_t vk);
    void Reload();
    void SetRightIndent(int indent);
    void ApplyRightIndent();
    int rightIndent_ = 0;
    void ReadIndexFile(const std::string& file);
    void ShowPageFile(const std::string& file, int generation);
    int generation_ = 0;
};

void RegisterF10Views();
