// The column layout editor "编辑栏目": renames the layouts, chooses and orders their columns, and sets
// column widths and the number of fixed columns, on working copies committed with OK.
#pragma once

#include "quotelist/ColumnLayout.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QLabel;

namespace controls {
class TXPButton;
class TXPEdit;
class TXPListBox;
class TXPTabControl;
class TXPUpDown;
} // namespace controls

class TAdjTitle : public QDialog {
public:
    // One layout while the editor is open.
    struct WorkLayout {
        char name[16];
        int32_t ids[kMaxLayoutColumns];
        int32_t widths[kMaxLayoutColumns];
        int32_t count;
        int32_t fixed;
    };

    explicit TAdjTitle(QWidget* owner);
    ~TAdjTitle() override;

    // Mode 0: the fifteen quote-list layouts; mode 1: the option board's layout.
    void Setup(int tabIndex, int mode);
    int LayoutCount() const { return mode_ == 1 ? 1 : kColumnLayoutCount; }
    ColumnLayoutTableData* LayoutTable() const;

    void LoadFromTable();
    void XPTabControl1Change();
    void Button3Click(); // add
    void Button4Click(); // remove
    void Button7Click(); // up
    void Button8Click(); // down
    void ListBox1Click();
    void Edit1Change();
    void Edit2Change();
    void Edit4Change();
    void ResetToDefaults();
    void StoreToTable();

    const WorkLayout& Work(int i) const { return work_[static_cast<size_t>(i)]; }
    int CurrentIndex() const { return current_; }

    controls::TXPTabControl* XPTabControl1 = nullptr;
    controls::TXPEdit* Edit4 = nullptr;
    controls::TXPListBox* ListBox1 = nullptr;
    controls::TXPListBox* ListBox2 = nullptr;
    controls::TXPButton *Button3 = nullptr, *Button4 = nullptr, *Button7 = nullptr, *Button8 = nullptr;
    controls::TXPEdit* Edit1 = nullptr;
    controls::TXPUpDown* UpDown1 = nullptr;
    controls::TXPEdit* Edit2 = nullptr;
    controls::TXPUpDown* UpDown2 = nullptr;
    controls::TXPButton *XPButton5 = nullptr, *Button5 = nullptr, *Button2 = nullptr;
    QLabel* NameLabel = nullptr;
    // The tab control's page, which holds the controls of the layout shown.
    QWidget* Page = nullptr;

private:
    void LayOut();
    void ShowCandidates();
    void RefreshCaptions();
    std::string TitleOn(int tab, int id) const; // GBK
    bool Offered(int id) const;
    int SelectedColumn() const;

    int mode_ = 0;
    int current_ = 0;
    std::vector<WorkLayout> work_;
};
