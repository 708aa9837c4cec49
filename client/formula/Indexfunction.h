// TIndexFunctionDlg: the formula editor's picker of built-in functions, drawing statements, style keywords
// and operators by category, with each one's help text.
#pragma once

#include "formula/IndexTypes.h"

#include <QDialog>

namespace controls {
class TXPButton;
class TXPListBox;
class TXPMemo;
} // namespace controls

class TIndexFunctionDlg : public QDialog {
public:
    explicit TIndexFunctionDlg(QWidget* owner);

    void ListBox1Click();
    void ListBox2Click();
    // Lists the records of category c (0: all), sorted, and shows the first one's help.
    void FillFunctionList(int category);
    void ShowFunctionHelp();

    // What OK leaves to the editor: all zero while nothing is picked.
    const IndexFunctionInfo& Picked() const { return picked_; }

    controls::TXPListBox* ListBox1 = nullptr; // categories
    controls::TXPListBox* ListBox2 = nullptr; // functions
    controls::TXPMemo* Memo1 = nullptr;
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;

private:
    int shownCategory_ = -1;
    int shownFunction_ = -1;
    IndexFunctionInfo picked_{};
};

// The category captions, index = category code (0 stands for all).
inline constexpr int kIndexCategoryCount = 11;
extern const char* const kIndexCategoryNames[kIndexCategoryCount];
