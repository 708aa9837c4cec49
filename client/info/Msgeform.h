// TMsgForm: the news pane. List mode lists the headlines of the news index, newest first, by news type
// (the type tabs) and branch keywords (the branch tabs), with a title search and its five-entry history.
// Web mode shows the operator's web-news site or the pane's own web address.
#pragma once

#include "info/NewsTypes.h"
#include "marketdata/MarketFileRecords.h"
#include "views/Cview.h"
#include "views/FrameServices.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class NewsBrowser;
namespace controls {
class TQZPageTab;
}

inline constexpr int kNewsListMax = 5000;
// Object values of the rows that are no headline.
inline constexpr int kNewsRowNotice = -2;
inline constexpr int kNewsRowDay = -3;

class TMsgForm : public TChildView {
public:
    TMsgForm(TMultiViewMain* page, int listMode, const VIEW_ATTR_15* a, MVCDATA_16* data,
             EArray<VIEW_ATTR_15>* history, PaneNode* node);
    ~TMsgForm() override;

    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    void NotifyQuotes(const QuoteTurn&) override {} // quotes change nothing here
    void Print() override;
    void LoadView() override;
    void ApplyDisplaySettings() override;
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;

    void N8Click();
    void BuildTypeTabs();
    void BuildBranchTabs(const cls_msg_search* record);
    void FillNewsList();
    void FillSearchResults(const std::string& gbkText);
    void LoadSearchHistory();
    void SaveSearchHistory();
    void SearchPageTabChange(int tab);
    void BranchPageTabTitleChange(int tab);
    void XPButton1Click();
    void NSelTypesClick();
    // The web-news start page composed from [News] URL and the operator word.
    static std::string WebNewsAddress();

    // Controls and state (tests read them).
    QWidget* Panel1 = nullptr;
    controls::TQZPageTab* SearchPageTab = nullptr;
    controls::TQZPageTab* BranchPageTab = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* XPButton1 = nullptr;
    QListWidget* NewsList = nullptr;
    QWidget* NewsBrowserPanel = nullptr;
    QLabel* HINT = nullptr;
    NewsBrowser* WebNewsBrowser = nullptr;
    std::vector<int> typeTabs;                  // the news type of each type tab
    std::vector<const NEWS_BRANCH*> branchTabs; // the branch of each branch tab (none for tab 0)
    int currentType = 0;
    const NEWS_BRANCH* currentBranch = nullptr;
    bool webMode = false;
    std::string searchHistory[5];

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void AddHeadlines(const std::string& searchText, bool useBranch);
    void AddRow(const std::string& gbk, int object);
    void PostBack();
    void SetItemHeight(int pixels);
    std::vector<NEWS_ENTRY> buffer_;
    std::vector<cls_msg_search> records_;
};

// The news-type filter dialog: the types in the filter and the other named types.
class TSelNewsTypes : public QDialog {
public:
    explicit TSelNewsTypes(QWidget* owner);
    void Move(bool toSelected);
    QListWidget* ListBox1 = nullptr; // 已选择的类型
    QListWidget* ListBox2 = nullptr; // 可供选择的类型
    bool changed = false;
    std::vector<int> ids1, ids2;
};

// Asks for the web address of a news pane.
class TTSetNewsUrlForm : public QDialog {
public:
    explicit TTSetNewsUrlForm(QWidget* owner);
    std::string address; // up to 127 characters after OK
    class QLineEdit* XPEdit1 = nullptr;
    QPushButton* XPButton1 = nullptr;
};

void RegisterNewsViews();
