// The user block editors: the block list (choose, create, modify, delete) and one block's members.
#include "quotelist/Editblock.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "quotelist/BlockTree.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Record fields have a fixed size and may be filled to the last byte with no terminating zero, so
// the length is capped at n.
std::string NameOf(const char* p, size_t n) {
    return std::string(p, strnlen(p, n));
}

controls::TXPButton* Button(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* b = new controls::TXPButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, y, 75, 25);
    return b;
}

// A null result means the member's security cannot be found. Listing, adding and searching all
// skip such members.
const STKINFO* InfoOf(const BLOCKMEMBER& m) {
    return STKPTR(m.market, m.cls, m.index).GetInfo();
}

QString ListName(const BLOCKMEMBER& m) {
    const STKINFO* s = InfoOf(m);
    return s ? GbkField(s->name, sizeof(s->name)) : QString();
}

} // namespace

// ---- TModiBk

TModiBk::TModiBk(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ModiBk"));
    setWindowTitle(QStringLiteral("编辑板块股"));
    (new QLabel(QStringLiteral("板块名称:"), this))->setGeometry(8, 10, 64, 20);
    Edit1 = new controls::TXPEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // This limit counts characters, while Button5Click cuts the name to 15 GBK bytes. A Chinese
    // character takes two bytes there, so ten of them can be typed but do not all fit.
    Edit1->setMaxLength(15);
    Edit1->setGeometry(72, 8, 140, 22);
    ListBox1 = new controls::TXPListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setToolTip(QStringLiteral("已选商品"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Members in two columns, candidates in three, each wide enough for a name of eight Chinese characters.
    ListBox1->setGeometry(8, 36, 244, 300);
    ListBox1->SetColumns(2);
    auto* add = Button(this, "Button2", "添加 <-", 260, 60);
    auto* all = Button(this, "Button1", "全选 <-", 260, 92);
    auto* del = Button(this, "Button3", "删除 ->", 260, 140);
    auto* clear = Button(this, "Button4", "全清 ->", 260, 172);
    auto* up = Button(this, "Button7", "上移", 260, 220);
    auto* down = Button(this, "Button8", "下移", 260, 252);
    (new QLabel(QStringLiteral("选择品种(可多选):"), this))->setGeometry(344, 10, 140, 20);
    ListBox2 = new controls::TXPListBox(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setToolTip(QStringLiteral("待选商品"));
    ListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox2->setGeometry(344, 36, 364, 300);
    ListBox2->SetColumns(3);
    (new QLabel(QStringLiteral("选择板块:"), this))->setGeometry(716, 10, 120, 20);
    XPTreeView1 = new controls::TXPTreeView(this);
    XPTreeView1->setObjectName(QStringLiteral("XPTreeView1"));
    XPTreeView1->setHeaderHidden(true);
    XPTreeView1->setGeometry(716, 36, 180, 266);
    (new QLabel(QStringLiteral("商品代码:"), this))->setGeometry(716, 312, 64, 22);
    Edit2 = new controls::TXPEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setToolTip(QStringLiteral("键入代码"));
    Edit2->setMaxLength(6);
    Edit2->setGeometry(782, 312, 114, 22);
    auto* ok = Button(this, "Button5", "确定", 740, 346);
    ok->setDefault(true);
    auto* cancel = Button(this, "Button6", "取消", 822, 346);
    setFixedSize(904, 380);

    QObject::connect(add, &QPushButton::clicked, this, [this] { Button2Click(); });
    QObject::connect(all, &QPushButton::clicked, this, [this] { Button1Click(); });
    QObject::connect(del, &QPushButton::clicked, this, [this] { Button3Click(); });
    QObject::connect(clear, &QPushButton::clicked, this, [this] { Button4Click(); });
    QObject::connect(up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    QObject::connect(down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    QObject::connect(ok, &QPushButton::clicked, this, [this] { Button5Click(); });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { Button2Click(); });
    QObject::connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Button3Click(); });
    // Connected before BuildBlockTree runs below, so a node made current while the tree is being
    // filled already lists its candidates.
    QObject::connect(XPTreeView1, &QTreeWidget::currentItemChanged, this, [this] { XPTreeView1Change(); });
    // A node without a block id is only a heading. A double click on an expanded one goes on to
    // its first child, and the change of current item then fills the candidates.
    QObject::connect(XPTreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->isExpanded() && BlockIdOf(item) < 0 && item->childCount() > 0)
            XPTreeView1->setCurrentItem(item->child(0));
    });
    QObject::connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    // Enter belongs to the code box: it takes the one contract found, and never closes the dialog.
    Edit2->installEventFilter(this);
    LoadInitials(&initials_);
    BuildBlockTree(XPTreeView1);
}

// Fills the dialog with a copy of the block. Every edit works on this copy, and the shared table
// changes only when TEdtBlk calls CopyBack, so cancelling needs no undo.
void TModiBk::LoadBlock(int index) {
    members.clear();
    if (index < 0) {
        // Only provisional: Button3Click takes the final id from TBlockGroup::NewBlock, and
        // CopyBack does not copy this one.
        blockId = g_BlockCount;
        kind = BLOCK_USER;
        name = plat::Utf8ToGbk("新板块");
    } else if (BLOCKINFO* b = TBlockGroup::FindBlock(index)) {
        blockId = b->blockId;
        kind = b->kind;
        name = NameOf(b->name, sizeof(b->name));
        // The records are copied by value. A block without a member array gives an empty list.
        if (b->members) members.assign(b->members, b->members + b->Count());
    }
    Edit1->setText(QString::fromStdString(plat::GbkToUtf8(name)));
    ListMembers();
}

// Members whose security is gone stay in the block but are not listed; the list's items map to members
// through their stored position so that removing and moving act on the member the user picked.
void TModiBk::ListMembers() {
    // Rebuilt whole after each change, because adding, erasing or clearing makes the positions
    // stored in the old items stale.
    ListBox1->clear();
    for (size_t i = 0; i < members.size(); ++i) {
        if (!InfoOf(members[i])) continue;
        auto* item = new QListWidgetItem(ListName(members[i]), ListBox1);
        // With members A, B, C and B's security gone, the two rows carry 0 and 2, so row 1 still
        // leads to C.
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
}

// The one way into members for a new security. It silently refuses when the block is full, when
// the security cannot be found, or when the same market and index are already there; cls is not
// compared.
void TModiBk::AddMember(const BLOCKMEMBER& m) {
    if (members.size() >= kMaxBlockMembers || !InfoOf(m)) return;
    for (const BLOCKMEMBER& x : members)
        if (x.market == m.market && x.index == m.index) return;
    // The record comes from another block, so its two edit fields are cleared on a copy and the
    // source stays as it is.
    BLOCKMEMBER copy = m;
    copy.editA = 0;
    copy.editB = 0;
    members.push_back(copy);
    ListMembers();
}

// Refills candidates_ and ListBox2 together. Row i of the list must show candidates_[i], since
// Button2Click goes from row to candidate by number alone.
void TModiBk::XPTreeView1Change() {
    candidates_.clear();
    if (const BLOCKINFO* b = BlockOf(XPTreeView1->currentItem()); b && b->members)
        for (int i = 0; i < b->Count(); ++i)
            if (InfoOf(b->members[i])) candidates_.push_back(b->members[i]);
    ListBox2->clear();
    for (const BLOCKMEMBER& m : candidates_)
        ListBox2->addItem(ListName(m));
    // Making row 0 current also selects it, so the add button works at once without a click in the
    // list.
    if (ListBox2->count() > 0) ListBox2->setCurrentRow(0);
}

// Narrows the current block's members to those matching the typed text, keeping candidates_ and
// ListBox2 in step as XPTreeView1Change does. An emptied box brings the whole block back.
void TModiBk::Edit2Change() {
    // Codes and names are stored in GBK, so the typed text is converted once and compared in that
    // encoding.
    std::string text = plat::Utf8ToGbk(Edit2->text().toStdString());
    if (text.size() > 7) text.resize(7);
    if (text.empty()) {
        XPTreeView1Change();
        return;
    }
    candidates_.clear();
    if (const BLOCKINFO* b = BlockOf(XPTreeView1->currentItem()); b && b->members)
        for (int i = 0; i < b->Count(); ++i) {
            const BLOCKMEMBER& m = b->members[i];
            const STKINFO* s = InfoOf(m);
            if (!s) continue;
            const STKTRADECODE* tc = STKPTR(m.market, m.cls, m.index).GetTradeCode();
            const std::string code = NameOf(s->code, sizeof(s->code)), nm = NameOf(s->name, sizeof(s->name));
            // One match is enough: the code, the name, the trade code where the security has one,
            // or the initials of the name.
            if (StartsWithNoCase(text, code) || StartsWithNoCase(text, nm) ||
                (tc && StartsWithNoCase(text, NameOf(tc->code, sizeof(tc->code)))) ||
                MatchInitials(nm, text, initials_))
                candidates_.push_back(m);
        }
    ListBox2->clear();
    for (const BLOCKMEMBER& m : candidates_)
        ListBox2->addItem(ListName(m));
    if (candidates_.empty()) Edit2->setFocus();
}

// Acts only when exactly one candidate is left; with none or several, Enter does nothing. A block
// with a single member meets this even with no text typed.
void TModiBk::Edit2KeyDown() {
    if (candidates_.size() != 1) return;
    // The member must be taken before the box is cleared: clearing fires Edit2Change, which
    // refills candidates_ and would leave another member at index 0.
    AddMember(candidates_[0]);
    Edit2->clear();
}

bool TModiBk::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Edit2 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Edit2KeyDown();
            // Reports the key as handled even when no contract was taken. Otherwise Enter would
            // travel on to the dialog and press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Rows are walked from the top, so the chosen candidates join the block in list order whatever
// order they were clicked in.
void TModiBk::Button2Click() {
    for (int i = 0; i < ListBox2->count() && i < static_cast<int>(candidates_.size()); ++i)
        if (ListBox2->item(i)->isSelected()) AddMember(candidates_[static_cast<size_t>(i)]);
    ListBox2->clearSelection();
}

// Takes what is listed now, so with a code typed only the matches are added. Once the block is
// full, AddMember drops the rest.
void TModiBk::Button1Click() {
    for (const BLOCKMEMBER& m : candidates_)
        AddMember(m);
}

void TModiBk::Button3Click() {
    std::vector<int> gone;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->isSelected()) gone.push_back(ListBox1->item(i)->data(Qt::UserRole).toInt());
    // Erasing runs from the highest position down so that the remaining ones stay valid. For
    // positions 1 and 3, erasing 1 first would move the member at 3 to 2, and the second erase
    // would hit its neighbour.
    std::sort(gone.rbegin(), gone.rend());
    for (int at : gone)
        members.erase(members.begin() + at);
    ListMembers();
}

// Also drops the members that ListMembers leaves out, which Button3Click cannot reach because they
// have no row.
void TModiBk::Button4Click() {
    members.clear();
    ListMembers();
}

void TModiBk::MoveSelected(int direction) {
    // Listed members change places with their listed neighbours; a selected run moves as a block.
    const int n = ListBox1->count();
    // Held as char because vector<bool> hands out proxies rather than references, which the
    // std::swap below needs.
    std::vector<char> sel(static_cast<size_t>(n));
    std::vector<int> pos(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        sel[static_cast<size_t>(i)] = ListBox1->item(i)->isSelected();
        // Maps rows to member positions and stays fixed during the moves; only the members and the
        // marks change places. With A, an unlisted member and C, moving C up swaps positions 0 and
        // 2, and the unlisted one keeps its place.
        pos[static_cast<size_t>(i)] = ListBox1->item(i)->data(Qt::UserRole).toInt();
    }
    auto swap = [&](int a, int b) {
        std::swap(members[static_cast<size_t>(pos[static_cast<size_t>(a)])],
                  members[static_cast<size_t>(pos[static_cast<size_t>(b)])]);
        std::swap(sel[static_cast<size_t>(a)], sel[static_cast<size_t>(b)]);
    };
    if (direction < 0) {
        // Walking down keeps a run together. With rows 1 and 2 of four selected, row 1 swaps with
        // 0, then row 2 swaps with the freed row 1, leaving 0 and 1 selected. A run already at the
        // top has no unselected row above it and stays.
        for (int i = 1; i < n; ++i)
            if (sel[static_cast<size_t>(i)] && !sel[static_cast<size_t>(i - 1)]) swap(i, i - 1);
    } else {
        // The mirror image, from the bottom up. Walking the other way would meet the same selected
        // member again after each swap and carry it down to the end.
        for (int i = n - 2; i >= 0; --i)
            if (sel[static_cast<size_t>(i)] && !sel[static_cast<size_t>(i + 1)]) swap(i, i + 1);
    }
    // The rebuild drops the selection, so the marks that travelled with the members are put back.
    // Swapping does not change how many members are listed, so n still fits.
    ListMembers();
    for (int i = 0; i < n; ++i)
        ListBox1->item(i)->setSelected(sel[static_cast<size_t>(i)]);
}

void TModiBk::Button5Click() {
    // Counts listed rows, not members, so a block whose securities are all gone is refused too.
    if (ListBox1->count() == 0) {
        plat::MessageBox(0, "请先选择商品。  ", plat::kTitleWarning, plat::MB_ICONWARNING);
        return;
    }
    std::string typed = plat::Utf8ToGbk(Edit1->text().toStdString());
    // The cut length comes from GbkTruncateLength rather than a plain 15, because byte 15 may be
    // the first half of a two-byte character.
    if (typed.size() > 15) typed.resize(plat::GbkTruncateLength(typed, 15));
    // Positions are numbered over all members, including those not listed, so they follow the
    // stored order without gaps.
    for (size_t i = 0; i < members.size(); ++i)
        members[i].position = static_cast<uint16_t>(i);
    for (int i = 0; i < kMaxBlocks; ++i) {
        const BLOCKINFO& b = g_Blocks[i];
        // The block's own slot is passed over, so an existing block can be saved under the name it
        // already has.
        if (!b.inUse || b.blockId == blockId) continue;
        // Letter case does not make a name different. On a clash the dialog stays open, with name
        // and accepted unchanged.
        if (strcasecmp(NameOf(b.name, sizeof(b.name)).c_str(), typed.c_str()) == 0) {
            plat::MessageBox(0, "板块“" + plat::GbkToUtf8(typed) + "”已存在，请使用其它的板块名称。  ",
                             plat::kTitleWarning, plat::MB_ICONWARNING);
            return;
        }
    }
    name = typed;
    // Kept apart from the dialog's result code because RunEditor may drive the editor without
    // exec. TEdtBlk tests both.
    accepted = true;
    accept();
}

// ---- TEdtBlk

std::function<void()>& TEdtBlk::OnUserBlocksChanged() {
    // One function object shared by all dialogs and handed out by reference, so a listener is
    // installed by assigning to it. It starts empty and is tested before each call, as are the
    // others below.
    static std::function<void()> f;
    return f;
}
std::function<void(int)>& TEdtBlk::OnBlockDeleted() {
    static std::function<void(int)> f;
    return f;
}
std::function<void(int)>& TEdtBlk::OnBlockChanged() {
    static std::function<void(int)> f;
    return f;
}
std::function<bool(TModiBk&)>& TEdtBlk::RunEditor() {
    static std::function<bool(TModiBk&)> f;
    return f;
}

TEdtBlk::TEdtBlk(QWidget* owner, int m, int lowKind, int highKind) : QDialog(owner), mode(m) {
    setObjectName(QStringLiteral("EdtBlk"));
    setWindowTitle(mode == 0 ? QStringLiteral("选择板块") : QStringLiteral("编辑板块"));
    // The caller's range of kinds counts only in mode 0; the editing modes list kind 5 alone.
    lowKind_ = mode == 0 ? lowKind : 5;
    highKind_ = mode == 0 ? highKind : 5;
    ListBox1 = new controls::TXPListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Four columns, each wide enough for a block name of eight Chinese characters.
    ListBox1->setGeometry(8, 8, 484, 240);
    ListBox1->SetColumns(4);
    auto* ok = Button(this, "Button1", "确定", 500, 8);
    ok->setDefault(true);
    auto* create = Button(this, "Button3", "新建", 500, 40);
    auto* modify = Button(this, "Button4", "修改", 500, 72);
    auto* remove = Button(this, "Button5", "删除", 500, 104);
    auto* cancel = Button(this, "Button2", "取消", 500, 136);
    cancel->hide();
    create->setVisible(mode != 0);
    modify->setVisible(mode != 0);
    remove->setVisible(mode != 0);
    setFixedSize(584, 256);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    QObject::connect(create, &QPushButton::clicked, this, [this] { Button3Click(); });
    QObject::connect(modify, &QPushButton::clicked, this, [this] { Button4Click(); });
    QObject::connect(remove, &QPushButton::clicked, this, [this] { Button5Click(); });
    QObject::connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        if (mode == 1)
            Button4Click();
        else
            Button1Click();
    });
    for (int i = 0; i < kMaxBlocks; ++i) {
        const BLOCKINFO& b = g_Blocks[i];
        if (!b.inUse || !b.enabled || b.kind < lowKind_ || b.kind > highKind_ || b.kind == BLOCK_TYPED)
            continue;
        std::string nm = NameOf(b.name, sizeof(b.name));
        // A leading "^" is dropped from the caption only; the stored name keeps it.
        if (!nm.empty() && nm[0] == '^') nm.erase(0, 1);
        ListBox1->addItem(QString::fromStdString(plat::GbkToUtf8(nm)));
        // Each row added gets one entry in ids, so a row number finds its block. Creating and
        // deleting must change both together.
        ids.push_back(i);
    }
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
}

void TEdtBlk::Button1Click() {
    const int row = ListBox1->currentRow();
    // The dialog is accepted even with no row current. The id is then 0, which is also a valid
    // slot number, so a caller must look at chosen first.
    chosen = row >= 0;
    chosenBlockId = chosen ? ids[static_cast<size_t>(row)] : 0;
    accept();
}

namespace {

// An installed runner replaces the modal loop, and its answer is taken as it is.
bool RunModi(TModiBk& editor) {
    auto& run = TEdtBlk::RunEditor();
    return run ? run(editor) : editor.exec() == QDialog::Accepted;
}

// Writes the edited copy into a slot. The id, group, position and enabled flag are not touched, so
// a modified block keeps its place.
void CopyBack(const TModiBk& e, BLOCKINFO& b) {
    // The field is zeroed first and at most its size less one is copied, so the stored name ends
    // in a zero.
    std::memset(b.name, 0, sizeof(b.name));
    std::memcpy(b.name, e.name.data(), std::min(e.name.size(), sizeof(b.name) - 1));
    b.kind = e.kind;
    const size_t n = std::min<size_t>(e.members.size(), kMaxBlockMembers);
    // The slot's member array must have room for kMaxBlockMembers records. A slot without an array
    // ends up with a count of 0.
    if (b.members && n) std::memcpy(b.members, e.members.data(), n * sizeof(BLOCKMEMBER));
    b.memberCount = static_cast<int16_t>(b.members ? n : 0);
}

} // namespace

void TEdtBlk::Button3Click() {
    int used = 0;
    // Counted before the editor opens, so that nobody fills in a block that has no slot to go to.
    for (const BLOCKINFO& b : g_Blocks)
        used += b.inUse ? 1 : 0;
    if (used >= kMaxBlocks) {
        plat::MessageBox(0, "自定义板块个数达到上限，无法添加。   ", plat::kTitleError, plat::MB_ICONERROR);
        return;
    }
    BLOCKGROUP* group = TBlockGroup::GetUserGroup();
    if (!group) return;
    TModiBk editor(this);
    editor.LoadBlock(-1);
    if (!RunModi(editor) || !editor.accepted) return;
    // The slot is taken only after the editor was accepted, so cancelling leaves none occupied.
    // Taking it can still fail and is checked again.
    BLOCKINFO* b = TBlockGroup::NewBlock();
    if (!b) {
        plat::MessageBox(0, "自定义板块个数达到上限，无法添加。   ", plat::kTitleError, plat::MB_ICONERROR);
        return;
    }
    CopyBack(editor, *b);
    // Must follow CopyBack, which writes the kind held by the editor.
    b->kind = BLOCK_USER;
    b->groupId = group->id;
    // The old count is the index the id gets in blockIds two lines on: with three blocks in the
    // group, position 3 and blockIds[3].
    b->position = static_cast<int16_t>(group->count);
    b->enabled = 1;
    if (group->count < kMaxBlocks) group->blockIds[group->count++] = b->blockId;
    // Saved once the block and its group entry are both complete; listeners are told last and find
    // the finished state.
    TBlockGroup::SaveUserBlocks();
    ListBox1->addItem(QString::fromStdString(plat::GbkToUtf8(NameOf(b->name, sizeof(b->name)))));
    ids.push_back(b->blockId);
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    if (auto& f = OnUserBlocksChanged()) f();
}

void TEdtBlk::Button4Click() {
    const int row = ListBox1->currentRow();
    if (row < 0) return;
    BLOCKINFO* b = TBlockGroup::FindBlock(ids[static_cast<size_t>(row)]);
    // Kinds below BLOCK_USER are not open to editing, and Button5Click refuses to delete them as
    // well.
    if (!b || b->kind < BLOCK_USER) return;
    TModiBk editor(this);
    editor.LoadBlock(b->blockId);
    if (!RunModi(editor) || !editor.accepted) return;
    CopyBack(editor, *b);
    TBlockGroup::SaveUserBlocks();
    ListBox1->item(row)->setText(QString::fromStdString(plat::GbkToUtf8(NameOf(b->name, sizeof(b->name)))));
    if (auto& f = OnBlockChanged()) f(b->blockId);
}

void TEdtBlk::Button5Click() {
    const int row = ListBox1->currentRow();
    if (row < 0) return;
    // Read before the row goes, since the group search and the listeners below still need the id.
    const int id = ids[static_cast<size_t>(row)];
    BLOCKINFO* b = TBlockGroup::FindBlock(id);
    if (!b || b->kind < BLOCK_USER) return;
    if (plat::MessageBox(0, "确实要删除选中的板块吗？  ", plat::kTitleConfirm,
                         plat::MB_ICONWARNING | plat::MB_YESNO) != plat::IDYES)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBox1->takeItem(row);
    ids.erase(ids.begin() + row);
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
    // Clearing the flag is what frees the slot; name and members stay in it but are no longer
    // looked at by the name check.
    b->inUse = 0;
    if (BLOCKGROUP* group = TBlockGroup::GetUserGroup())
        for (int i = 0; i < group->count; ++i)
            if (group->blockIds[i] == id) {
                // Closes the gap in the group's order. With four ids and i = 1, two entries move
                // down; for the last id nothing moves.
                std::memmove(&group->blockIds[i], &group->blockIds[i + 1],
                             sizeof(uint16_t) * static_cast<size_t>(group->count - i - 1));
                --group->count;
                break;
            }
    TBlockGroup::SaveUserBlocks();
    // Both calls come after the save, with the slot already marked free: first the general change,
    // then the id that is gone.
    if (auto& f = OnUserBlocksChanged()) f();
    if (auto& f = OnBlockDeleted()) f(id);
}
