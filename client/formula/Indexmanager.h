// TIndexManagerDlg: the indicator manager. It shows the library's groups and indicators, creates,
// modifies and deletes indicators through the formula editor, creates and deletes groups, and exports and
// imports indicator files. Every change goes into the library at once; the library is saved when the
// dialog is destroyed after a change.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class CQzIndex;
class CQzIndexGroup;
class CQzIndexManager;
class QMenuBar;
class QAction;
class QTreeWidgetItem;
class TInputTextDlg;
namespace controls {
class TXPButton;
class TXPListBox;
class TXPMemo;
class TXPTabControl;
class TXPTreeView;
} // namespace controls

// What the dialogs need of the program: the program fills these where it composes its subsystems.
struct IndexDialogHooks {
    // An indicator's definition changed or is going away (name GBK): the charts re-copy or let go of it.
    // wait: the charts must have let go before the call returns (the indicator is destroyed next).
    std::function<void(const char* nameGbk, bool wait)> indexChanged;
    // The user's right to the special indicators JZBD, JZGZ and JZSP.
    std::function<bool()> hasSpecialRight;
};
IndexDialogHooks& GetIndexDialogHooks();

// Opens a library indicator in the formula editor as the manager's and the chart's modify commands do:
// refuses the fixed indicators and the special ones without the right, confirms a system indicator, asks
// for a protected indicator's password, and on OK gives the library indicator the new definition
// (compiled) and announces it when the charts must re-copy it. True when the indicator was changed.
bool ModifyLibraryIndex(QWidget* owner, CQzIndex* index);

// The chart's command that edits the formula of its selected indicator: the library indicator of that name
// (GBK) in the editor, under the library's lock, saved when changed. True when it was changed.
bool EditLibraryIndexFormula(QWidget* owner, const char* nameGbk);

// The frame's and the chart's 指标管理 command: the dialog under the library's lock.
void RunIndexManager(QWidget* owner);

class TIndexManagerDlg : public QDialog {
public:
    explicit TIndexManagerDlg(QWidget* owner, CQzIndexManager& library);
    ~TIndexManagerDlg() override; // FormDestroy

    void FillLists();
    void TabControl1Change(bool byUser);
    void ShowNotes();
    void Button3Click(); // 新建
    void Button4Click(); // 修改
    void Button5Click(); // 删除
    bool DeleteIndex(CQzIndex* index);
    void C1Click(); // 新建分组
    void D1Click(); // 删除分组
    void I1Click(); // 导入
    void O1Click(); // 导出
    bool Changed() const { return changed_; }

    controls::TXPTabControl* TabControl1 = nullptr;
    controls::TXPTreeView* TreeView1 = nullptr;
    controls::TXPListBox* ListBox1 = nullptr; // 全部
    controls::TXPListBox* ListBox2 = nullptr; // 自编
    controls::TXPMemo* Memo1 = nullptr;
    controls::TXPButton* Button3 = nullptr;
    controls::TXPButton* Button4 = nullptr;
    controls::TXPButton* Button5 = nullptr;
    controls::TXPButton* Button8 = nullptr;
    controls::TXPButton* Button9 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction *C1 = nullptr, *D1 = nullptr, *I1 = nullptr, *O1 = nullptr;

private:
    CQzIndex* ChosenIndex() const;
    CQzIndexGroup* GroupOf(const CQzIndex* index) const;
    CQzIndexGroup* OtherGroup(QTreeWidgetItem** node);
    QTreeWidgetItem* AddGroupNode(CQzIndexGroup* group);
    void AddIndexItems(CQzIndex* index, QTreeWidgetItem* groupNode, bool withDescription);
    void RemoveIndexItems(const CQzIndex* index);
    // The file dialogs of export and import; empty when cancelled.
    std::string ChooseFile(bool save);
    // The password rule of the export: whether the indicator may be written (cancelled: false).
    bool PasswordGiven(const CQzIndex* index, TInputTextDlg& input, std::string* remembered, bool* cancelled);

    CQzIndexManager& library_;
    bool changed_ = false;
};
