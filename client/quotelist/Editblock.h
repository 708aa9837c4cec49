// The block list 编辑板块 / 选择板块 (TEdtBlk) and the member editor of one user block 编辑板块股 (TModiBk).
#pragma once

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xptreeview.h"
#include "marketdata/BlockGroup.h"
#include "quotelist/SmartSearch.h"

#include <QDialog>

#include <functional>
#include <vector>

class TModiBk : public QDialog {
public:
    explicit TModiBk(QWidget* owner);
    // A block slot, or -1 for a new block.
    void LoadBlock(int blockIndex);

    void AddMember(const BLOCKMEMBER& m);
    void Button2Click();              // 添加 <-: the selected candidates
    void Button1Click();              // 全选 <-: every candidate
    void Button3Click();              // 删除 ->: the selected members
    void Button4Click();              // 全清 ->
    void MoveSelected(int direction); // 上移 -1, 下移 +1
    void Button5Click();              // 确定

    // The copy of the block being edited; members are kept in list order, each with its security.
    std::string name; // GBK
    int blockId = -1;
    uint8_t kind = BLOCK_USER;
    std::vector<BLOCKMEMBER> members;
    bool accepted = false;

    controls::TXPEdit* Edit1 = nullptr;
    controls::TXPListBox* ListBox1 = nullptr;
    controls::TXPListBox* ListBox2 = nullptr;
    controls::TXPTreeView* XPTreeView1 = nullptr;
    controls::TXPEdit* Edit2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ListMembers();
    void XPTreeView1Change();
    void Edit2Change();
    void Edit2KeyDown();
    std::vector<BLOCKMEMBER> candidates_;
    InitialsTable initials_;
};

class TEdtBlk : public QDialog {
public:
    // mode 0 choose, 1 edit, 2 edit where a double click chooses.
    TEdtBlk(QWidget* owner, int mode, int lowKind, int highKind);

    void Button1Click(); // 确定
    void Button3Click(); // 新建
    void Button4Click(); // 修改
    void Button5Click(); // 删除

    bool chosen = false;
    int chosenBlockId = 0;
    int mode = 0;
    controls::TXPListBox* ListBox1 = nullptr;
    std::vector<int> ids;

    // What follows a change of the user blocks (the frame's block menu; a deleted block leaves the lists).
    static std::function<void()>& OnUserBlocksChanged();
    static std::function<void(int blockId)>& OnBlockDeleted();
    static std::function<void(int blockId)>& OnBlockChanged();
    // Runs a member editor; unset: modal.
    static std::function<bool(TModiBk& editor)>& RunEditor();

private:
    int lowKind_ = 5, highKind_ = 5;
};
