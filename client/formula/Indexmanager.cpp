// The indicator manager and the modify command it shares with the chart.
#include "formula/Indexmanager.h"

#include "controls/Inputtext.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xpmemo.h"
#include "controls/Xptabcontrol.h"
#include "controls/Xptreeview.h"
#include "formula/IndexDialogKit.h"
#include "formula/IndexExport.h"
#include "formula/IndexLibrary.h"
#include "formula/Indexeditor.h"
#include "foundation/Configure.h"
#include "platform/Canvas.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/QtText.h"
#include "platform/Text.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

using namespace indexdlg;

namespace {

// Shows the indicator library as a tree of groups and two flat lists, and creates, edits, deletes,
// imports and exports its records. Changes go straight into the library's linked lists and set
// changed_, and the dialog's destructor turns that into one save. Rows carry raw record pointers,
// so a record's rows must go before the record is freed; ChosenIndex turns the current row back
// into a record. Editing runs through ModifyLibraryIndex, which EditLibraryIndexFormula also uses
// without the manager. Both outer entry points hold the library lock for the whole session.
constexpr int kIndexRole = Qt::UserRole;     // the indicator or group pointer
constexpr int kGroupRole = Qt::UserRole + 1; // true on group nodes

// formUtf8 must hold exactly one %s, which takes the GBK name converted to UTF-8. snprintf cuts
// the result to 511 bytes.
std::string Format(const char* formUtf8, const char* nameGbk) {
    char text[512];
    std::snprintf(text, sizeof(text), formUtf8, plat::GbkToUtf8(nameGbk).c_str());
    return text;
}
int Box(const std::string& text, const char* title, uint32_t style) {
    return plat::MessageBox(0, text, title, style | plat::MB_TOPMOST);
}
// Compares whole names and ignores ASCII case: "vol" matches "VOL", "VOL2" does not.
bool NameIs(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (strcasecmp(name, n) == 0) return true;
    return false;
}
// Read at each call and off unless the value is 1. When on, Button3Click makes new indicators
// system ones and D1Click allows an empty "其它" to be deleted.
bool IndexAdmin() {
    return ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "IndexAdmin", 0) == 1;
}
const char* const kOtherGroup = "其它";

// Asks for a password until the right one (ignoring case) is typed; false on Cancel.
bool AskPassword(TInputTextDlg& input, const char* password) {
    for (;;) {
        input.Edit1->clear();
        if (input.exec() != QDialog::Accepted) return false;
        if (strcasecmp(plat::QStringToGbk(input.Edit1->text()).c_str(), password) == 0) return true;
    }
}

} // namespace

// One instance for the whole program, built at the first call and returned by reference, so hooks
// set once are seen by later callers. A hook may be unset; test it before the call.
IndexDialogHooks& GetIndexDialogHooks() {
    static IndexDialogHooks hooks;
    return hooks;
}

// Returns true once OK has rewritten the record, even if only its description or notes differ,
// because that needs saving too. A null index, a refused check or a cancelled dialog gives false
// and leaves the record as it was.
bool ModifyLibraryIndex(QWidget* owner, CQzIndex* index) {
    if (!index) return false;
    if (NameIs(index->name, {"K", "TWR", "BAR", "OX"})) {
        Box(Format("指标 %s 不可修改。  ", index->name), plat::kTitleInfo,
            plat::MB_OK | plat::MB_ICONWARNING);
        return false;
    }
    const IndexDialogHooks& hooks = GetIndexDialogHooks();
    // These three names need a right that only the hook can grant; with no hook set the answer is
    // a refusal.
    if (NameIs(index->name, {"JZBD", "JZGZ", "JZSP"}) &&
        !(hooks.hasSpecialRight && hooks.hasSpecialRight())) {
        Box("您没有使用此指标的权限。  ", plat::kTitleWarning, plat::MB_OK | plat::MB_ICONWARNING);
        return false;
    }
    if ((index->flags & INDEX_SYSTEM) &&
        Box("确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ",
            plat::kTitleConfirm, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return false;
    // The formula of a protected indicator is shown only once its password has been typed.
    if (index->flags & INDEX_PASSWORD) {
        TInputTextDlg input(owner);
        input.Setup("输入密码", "请输入指标公式的密码:", nullptr, 1, 31);
        if (!AskPassword(input, index->password)) return false;
    }
    TIndexEditorDlg editor(owner);
    editor.SetIndex(*index);
    if (editor.exec() != QDialog::Accepted) return false;
    const CQzIndex& work = editor.WorkingCopy();
    const uint32_t oldPlacement = index->flags & INDEX_PLACEMENT_MASK;
    // Worked out before the copy below overwrites the old values. It covers the formula (ignoring
    // case), the parameters in use and the placement, so a new description alone does not count.
    // Equal counts are checked before memcmp, which then compares just paramCount entries. The
    // overlay flag matters only for placement 1, and by that term both placements are known to be
    // equal.
    const bool changed =
        strcasecmp(index->formula ? index->formula : "", work.formula ? work.formula : "") != 0 ||
        index->paramCount != work.paramCount ||
        std::memcmp(index->params, work.params, sizeof(CQzIndexParam) * work.paramCount) != 0 ||
        oldPlacement != (work.flags & INDEX_PLACEMENT_MASK) ||
        (oldPlacement == 1 &&
         (index->flags & INDEX_RELATIVE_OVERLAY) != (work.flags & INDEX_RELATIVE_OVERLAY));
    // The library record is compiled from its new text, so its compiled lines never lag behind the text.
    CQzIndex* next = index->next;
    // The record is rewritten in place, so rows that hold its address stay valid. Its next pointer
    // is put back afterwards because it links the record into its group's list, and a foreign
    // value there would cut off or replace the indicators behind it.
    index->CopyAndCompile(work);
    index->flags = work.flags;
    index->next = next;
    if (changed && hooks.indexChanged) hooks.indexChanged(index->name, false);
    return true;
}

bool EditLibraryIndexFormula(QWidget* owner, const char* name) {
    IndexLibrary.Lock().Lock();
    // A name that FindIndex answers with null ends in ModifyLibraryIndex's null check, so nothing
    // is shown or saved.
    const bool changed = ModifyLibraryIndex(owner, IndexLibrary.FindIndex(name));
    // The save thread waits for the lock, so it runs once the editor is gone.
    if (changed) IndexLibrary.SaveAsync();
    IndexLibrary.Lock().Unlock();
    return changed;
}

void RunIndexManager(QWidget* owner) {
    // Changes happen under the library's lock; the save that the dialog's destruction starts waits for it.
    IndexLibrary.Lock().Lock();
    {
        // The inner block ends the dialog's life before Unlock, so its destructor still runs under
        // the lock.
        TIndexManagerDlg dlg(owner, IndexLibrary);
        dlg.exec();
    }
    IndexLibrary.Lock().Unlock();
}

TIndexManagerDlg::TIndexManagerDlg(QWidget* owner, CQzIndexManager& library)
    : QDialog(owner), library_(library) {
    setWindowTitle(QStringLiteral("指标管理"));
    indexdlg::DialogLook(this);

    MainMenu1 = new QMenuBar(this);
    QMenu* groups = MainMenu1->addMenu(QStringLiteral("分组管理(&G)"));
    C1 = groups->addAction(QStringLiteral("新建分组(&C)"), this, [this] { C1Click(); });
    D1 = groups->addAction(QStringLiteral("删除分组(&D)"), this, [this] { D1Click(); });
    QMenu* files = MainMenu1->addMenu(QStringLiteral("导入导出(&P)"));
    I1 = files->addAction(QStringLiteral("导入(&I)"), this, [this] { I1Click(); });
    O1 = files->addAction(QStringLiteral("导出(&O)"), this, [this] { O1Click(); });
    // Everything below the menu bar is shifted by its height, which leaves 407 by 365 pixels for
    // the rest whatever the style's menu height is.
    const int top = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, 407, top);
    setFixedSize(407, 365 + top);

    TabControl1 = new controls::TXPTabControl(this);
    TabControl1->setGeometry(8, top + 8, 300, 349);
    TabControl1->SetTabs({QStringLiteral("分组"), QStringLiteral("全部"), QStringLiteral("自编")});
    TabControl1->SetTabIndex(0);
    const plat::Rect page = TabControl1->DisplayRect();
    // Tree and lists share this rectangle. The 96 pixels kept free hold the memo: it starts 88
    // pixels above the page's lower edge, is 84 high and so leaves a margin of 4.
    const QRect view(page.left + 3, page.top + 3, page.Width() - 6, page.Height() - 96);
    TreeView1 = new controls::TXPTreeView(TabControl1);
    TreeView1->setGeometry(view);
    ListBox1 = new controls::TXPListBox(TabControl1);
    ListBox2 = new controls::TXPListBox(TabControl1);
    for (auto* list : {ListBox1, ListBox2}) {
        list->setGeometry(view);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSortingEnabled(true);
        list->setVisible(false);
    }
    Memo1 = new controls::TXPMemo(TabControl1);
    Memo1->setGeometry(view.left(), view.bottom() + 6, view.width(), 84);
    Memo1->setReadOnly(true);

    auto button = [this, top](const char* caption, int y) {
        return DialogButton(this, caption, 320, top + y);
    };
    Button3 = button("新建", 30);
    Button4 = button("修改", 62);
    Button5 = button("删除", 94);
    Button8 = button("确定", 292);
    Button8->setDefault(true);
    Button9 = button("取消", 324);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button8, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button9, &QPushButton::clicked, this, &QDialog::reject);
    TabControl1->OnChange = [this](controls::TXPTabBase*) { TabControl1Change(true); };
    // Both signals are needed because ChosenIndex asks for a row that is current and selected, and
    // either state can change without the other.
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] { ShowNotes(); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { ShowNotes(); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Group nodes are left out, since their pointer is a group and there is no indicator to
        // edit.
        if (!item->data(0, kGroupRole).toBool()) Button4Click();
    });
    for (auto* list : {ListBox1, ListBox2}) {
        connect(list, &QListWidget::currentRowChanged, this, [this] { ShowNotes(); });
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { ShowNotes(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { Button4Click(); });
    }
    FillLists();
    TabControl1Change(false);
}

// OK and Cancel both just close the dialog, as the edits are already in the library. However many
// there were, a single save is started here.
TIndexManagerDlg::~TIndexManagerDlg() {
    if (changed_) {
        changed_ = false;
        library_.SaveAsync();
    }
}

// The group's address goes into the same role that indicator rows use. kGroupRole is what tells
// the two apart, so it must be read before the pointer is cast.
QTreeWidgetItem* TIndexManagerDlg::AddGroupNode(CQzIndexGroup* group) {
    auto* node = new QTreeWidgetItem(TreeView1, QStringList(FromGbk(group->name)));
    node->setData(0, kIndexRole, QVariant::fromValue(reinterpret_cast<quintptr>(group)));
    node->setData(0, kGroupRole, true);
    return node;
}

// One record gets a tree row, a row in the full list and, unless it is a system indicator, a row
// in the user's own list. The rows share the record's address, by which RemoveIndexItems finds
// them. INDEX_SYSTEM is read here, so the flags must be final before the call.
void TIndexManagerDlg::AddIndexItems(CQzIndex* index, QTreeWidgetItem* groupNode, bool withDescription) {
    QString text = FromGbk(index->name);
    if (withDescription) text += QLatin1Char(' ') + FromGbk(index->description);
    const QVariant data = QVariant::fromValue(reinterpret_cast<quintptr>(index));
    auto* node = new QTreeWidgetItem(groupNode, QStringList(text));
    node->setData(0, kIndexRole, data);
    node->setData(0, kGroupRole, false);
    auto* item = new QListWidgetItem(text);
    item->setData(kIndexRole, data);
    ListBox1->addItem(item);
    if (!(index->flags & INDEX_SYSTEM)) {
        item = new QListWidgetItem(text);
        item->setData(kIndexRole, data);
        ListBox2->addItem(item);
    }
}

void TIndexManagerDlg::RemoveIndexItems(const CQzIndex* index) {
    const QVariant data = QVariant::fromValue(reinterpret_cast<quintptr>(index));
    for (int g = 0; g < TreeView1->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = TreeView1->topLevelItem(g);
        // Taking out child 2 moves child 3 into its place, so i steps back and the loop looks at
        // position 2 again. The list loop below does the same.
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->data(0, kIndexRole) == data) delete group->takeChild(i--);
    }
    for (auto* list : {ListBox1, ListBox2})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(kIndexRole) == data) delete list->takeItem(i--);
}

// Rebuilds the rows from the library, which also drops addresses of records that an import may
// have replaced.
void TIndexManagerDlg::FillLists() {
    // While the widgets are emptied and refilled, ShowNotes must not run on a half-built view; the
    // explicit call at the end makes up for the blocked signals.
    const QSignalBlocker b1(TreeView1), b2(ListBox1), b3(ListBox2);
    TreeView1->clear();
    ListBox1->clear();
    ListBox2->clear();
    for (CQzIndexGroup* g = library_.firstGroup; g; g = g->next) {
        QTreeWidgetItem* node = AddGroupNode(g);
        for (CQzIndex* i = g->first; i; i = i->next)
            AddIndexItems(i, node, true);
    }
    for (auto* list : {ListBox1, ListBox2})
        if (list->count() > 0) list->setCurrentRow(0);
    ShowNotes();
}

// The three views lie on top of each other and just one is visible: 0 is the tree, 1 the full
// list, 2 the user's own. Focus moves only when the user switched the tab, not on calls from the
// constructor or C1Click.
void TIndexManagerDlg::TabControl1Change(bool byUser) {
    const int page = TabControl1->TabIndex();
    TreeView1->setVisible(page == 0);
    ListBox1->setVisible(page == 1);
    ListBox2->setVisible(page == 2);
    if (byUser) (page == 0 ? static_cast<QWidget*>(TreeView1) : page == 1 ? ListBox1 : ListBox2)->setFocus();
    ShowNotes();
}

// Returns null when no row is current, when the current row is not selected (it can stay current
// after the selection is cleared) or when it is a group node. The result belongs to the library
// and dies with DeleteIndex.
CQzIndex* TIndexManagerDlg::ChosenIndex() const {
    const int page = TabControl1->TabIndex();
    if (page == 0) {
        QTreeWidgetItem* node = TreeView1->currentItem();
        if (!node || !node->isSelected() || node->data(0, kGroupRole).toBool()) return nullptr;
        return reinterpret_cast<CQzIndex*>(node->data(0, kIndexRole).value<quintptr>());
    }
    controls::TXPListBox* list = page == 1 ? ListBox1 : ListBox2;
    QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) return nullptr;
    return reinterpret_cast<CQzIndex*>(item->data(kIndexRole).value<quintptr>());
}

void TIndexManagerDlg::ShowNotes() {
    const CQzIndex* index = ChosenIndex();
    Memo1->setPlainText(index ? FromGbk(index->notes) : QString());
}

// Records hold no link back to their group, so the lists are searched by address. Null means the
// record is in no group.
CQzIndexGroup* TIndexManagerDlg::GroupOf(const CQzIndex* index) const {
    for (CQzIndexGroup* g = library_.firstGroup; g; g = g->next)
        for (const CQzIndex* i = g->first; i; i = i->next)
            if (i == index) return g;
    return nullptr;
}

// Finds the group "其它" or creates it with its tree node. When the group exists but no node
// matches, *node is not written, so callers set it to null beforehand.
CQzIndexGroup* TIndexManagerDlg::OtherGroup(QTreeWidgetItem** node) {
    // The literal is UTF-8 while group names are held in GBK, hence the conversion before the
    // search.
    const std::string other = plat::Utf8ToGbk(kOtherGroup);
    CQzIndexGroup* group = library_.FindGroup(other.c_str());
    if (!group) {
        group = new CQzIndexGroup;
        group->SetName(other);
        library_.AddGroup(group);
        changed_ = true;
        *node = AddGroupNode(group);
        return group;
    }
    const QVariant data = QVariant::fromValue(reinterpret_cast<quintptr>(group));
    for (int g = 0; g < TreeView1->topLevelItemCount(); ++g)
        if (TreeView1->topLevelItem(g)->data(0, kIndexRole) == data) *node = TreeView1->topLevelItem(g);
    return group;
}

// Adds the new indicator to the group selected in the tree, or to the group of the selected
// indicator. On the list pages, or with nothing selected, it goes to "其它".
void TIndexManagerDlg::Button3Click() {
    TIndexEditorDlg editor(this);
    if (editor.exec() != QDialog::Accepted) return;
    auto* index = new CQzIndex;
    index->CopyAndCompile(editor.WorkingCopy());
    index->flags = editor.WorkingCopy().flags;
    CQzIndexGroup* group = nullptr;
    QTreeWidgetItem* groupNode = nullptr;
    if (TabControl1->TabIndex() == 0)
        if (QTreeWidgetItem* node = TreeView1->currentItem(); node && node->isSelected()) {
            // The tree has two levels, so a node with a parent is an indicator and one without is
            // a group.
            groupNode = node->parent() ? node->parent() : node;
            group = reinterpret_cast<CQzIndexGroup*>(groupNode->data(0, kIndexRole).value<quintptr>());
        }
    if (!group) group = OtherGroup(&groupNode);
    group->AddIndex(index);
    // Done before AddIndexItems, which reads INDEX_SYSTEM: an indicator made in this mode gets no
    // row in the user's own list.
    if (IndexAdmin()) {
        index->flags &= ~INDEX_PASSWORD;
        index->flags |= INDEX_SYSTEM;
    }
    AddIndexItems(index, groupNode, false);
    changed_ = true;
}

void TIndexManagerDlg::Button4Click() {
    CQzIndex* index = ChosenIndex();
    if (index && ModifyLibraryIndex(this, index)) changed_ = true;
    ShowNotes();
}

// The tree page deletes one indicator and names it in the question; the list pages delete all
// selected rows after one common question.
void TIndexManagerDlg::Button5Click() {
    const int page = TabControl1->TabIndex();
    if (page == 0) {
        CQzIndex* index = ChosenIndex();
        if (!index) {
            Box("请先选中要删除的指标。  ", plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
            return;
        }
        if (Box(Format("确实要删除指标 %s 吗？  ", index->name), plat::kTitleConfirm,
                plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
            return;
        DeleteIndex(index);
        // Removing the row can make a neighbour current. With the selection cleared, ChosenIndex
        // gives null, so a second click on the button does not offer that neighbour for deletion.
        TreeView1->clearSelection();
        return;
    }
    controls::TXPListBox* list = page == 1 ? ListBox1 : ListBox2;
    // Collected before anything is deleted, because DeleteIndex takes rows out of this very list
    // and would shift the positions.
    std::vector<CQzIndex*> chosen;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            chosen.push_back(reinterpret_cast<CQzIndex*>(list->item(i)->data(kIndexRole).value<quintptr>()));
    if (chosen.empty()) {
        Box("请先选中要删除的指标。  ", plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
    }
    if (Box("确实要删除选中的指标吗？  ", plat::kTitleConfirm, plat::MB_YESNO | plat::MB_ICONQUESTION) !=
        plat::IDYES)
        return;
    // A refused name does not stop the rest. NoUpdate drops the current row without touching the
    // selection.
    for (CQzIndex* index : chosen)
        if (DeleteIndex(index)) list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    ShowNotes();
}

// Takes the record out of the views, the charts, its group and memory, in that order. False means
// the name is protected and nothing was touched; after true the pointer is dead.
bool TIndexManagerDlg::DeleteIndex(CQzIndex* index) {
    if (NameIs(index->name, {"K", "VOL"})) {
        Box(Format("指标 %s 不可删除。  ", index->name), plat::kTitleInfo,
            plat::MB_OK | plat::MB_ICONWARNING);
        return false;
    }
    // Removing a row can fire ShowNotes, and a row not yet removed may still lead it to this
    // record, so the record has to outlive its rows.
    RemoveIndexItems(index);
    changed_ = true;
    // Every chart lets go of the indicator while it still exists.
    char name[16];
    // The hook gets a copy of the name, which does not depend on the record it is told to let go
    // of.
    std::memcpy(name, index->name, sizeof(name));
    if (const auto& changed = GetIndexDialogHooks().indexChanged) changed(name, true);
    CQzIndexGroup* group = GroupOf(index);
    if (group) {
        // link points at the field that leads to the record, either first or some next, so the
        // head needs no special case. The loop has no null test because GroupOf has just found the
        // record in this list.
        CQzIndex** link = &group->first;
        while (*link != index)
            link = &(*link)->next;
        *link = index->next;
        --group->count;
    }
    // The record leaves without a link to the indicators that followed it, which now belong to the
    // group's list alone.
    index->next = nullptr;
    delete index;
    return true;
}

void TIndexManagerDlg::C1Click() {
    // The new node can only be seen in the tree, so that page is brought up first.
    TabControl1->SetTabIndex(0);
    TabControl1Change(false);
    TInputTextDlg input(this);
    input.Setup("新建指标分组", "请输入指标分组名称:", nullptr, 0, 31);
    for (;;) {
        input.Edit1->clear();
        if (input.exec() != QDialog::Accepted) return;
        const std::string name = plat::QStringToGbk(input.Edit1->text());
        // A name already in use brings a message and then the same prompt again, until the name is
        // free or the user cancels.
        if (!library_.FindGroup(name.c_str())) {
            auto* group = new CQzIndexGroup;
            group->SetName(name);
            library_.AddGroup(group);
            QTreeWidgetItem* node = AddGroupNode(group);
            // Current and selected are both set because Button3Click and D1Click ask for both; the
            // next new indicator then lands in this group.
            TreeView1->setCurrentItem(node);
            node->setSelected(true);
            TreeView1->setFocus();
            changed_ = true;
            return;
        }
        Box("同名的指标分组已经存在。  ", plat::kTitleError, plat::MB_OK | plat::MB_ICONWARNING);
    }
}

// Works on the tree page only, and a selected indicator stands for its group. The group's
// indicators are moved to "其它", not deleted.
void TIndexManagerDlg::D1Click() {
    QTreeWidgetItem* node = TabControl1->TabIndex() == 0 ? TreeView1->currentItem() : nullptr;
    if (!node || !node->isSelected()) {
        Box("请先选中要删除的指标组。  ", plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
    }
    QTreeWidgetItem* groupNode = node->parent() ? node->parent() : node;
    auto* group = reinterpret_cast<CQzIndexGroup*>(groupNode->data(0, kIndexRole).value<quintptr>());
    const bool isOther = plat::GbkEqualNoCase(group->name, plat::Utf8ToGbk(kOtherGroup));
    if (isOther && !IndexAdmin()) {
        Box("分组“其它”不可删除。  ", plat::kTitleError, plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    // "其它" takes the indicators of a deleted group, so it cannot go while it holds any.
    if (isOther && group->first) {
        Box("分组“其它”中还有指标，不可删除。  ", plat::kTitleError, plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    if (Box(Format("确定要删除指标组“%s”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。", group->name),
            plat::kTitleConfirm, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    if (group->first) {
        QTreeWidgetItem* otherNode = nullptr;
        // Never the group being deleted: "其它" with indicators in it was turned away above. The
        // group may be created by this call.
        CQzIndexGroup* other = OtherGroup(&otherNode);
        CQzIndex* moved = group->first;
        // The chain is detached before the group is deleted, so the group no longer leads to
        // records that live on elsewhere.
        group->first = nullptr;
        group->count = 0;
        other->AddIndex(moved);
        // Only the tree needs new rows. The rows in both lists hold the addresses of the records,
        // and those do not change with the move.
        for (CQzIndex* i = moved; i; i = i->next) {
            auto* child = new QTreeWidgetItem(otherNode, QStringList(FromGbk(i->name)));
            child->setData(0, kIndexRole, QVariant::fromValue(reinterpret_cast<quintptr>(i)));
            child->setData(0, kGroupRole, false);
        }
    }
    // Searched after OtherGroup, which may have added a group to this same list. link starts at
    // the library's head field, so removing the first group works like removing a later one.
    CQzIndexGroup** link = &library_.firstGroup;
    while (*link && *link != group)
        link = &(*link)->next;
    if (*link) *link = group->next;
    group->next = nullptr;
    delete group;
    changed_ = true;
    // Deleting a tree item deletes its children too, so the old rows of the moved indicators go
    // with it.
    delete groupNode;
    TreeView1->setFocus();
}

// Returns an empty string on Cancel. For an export the path ends in .qio, and an existing file has
// been confirmed by the user.
std::string TIndexManagerDlg::ChooseFile(bool save) {
    QFileDialog dlg(this, save ? QStringLiteral("指标导出") : QStringLiteral("指标导入"),
                    QString::fromStdString(plat::ResolvePath(".\\")), QStringLiteral("指标导出文件(*.qio)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Qt's own question is turned off because it would test the name as typed. The suffix is added
    // later: "my" becomes "my.qio", and that is the file the check below must look for.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    for (;;) {
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
        QString path = dlg.selectedFiles().first();
        if (!save) return path.toStdString();
        if (!path.endsWith(QStringLiteral(".qio"), Qt::CaseInsensitive)) path += QStringLiteral(".qio");
        if (!QFileInfo::exists(path)) return path.toStdString();
        char text[1024];
        std::snprintf(text, sizeof(text), "文件 %s 已存在，覆盖吗？  ", path.toUtf8().constData());
        // Any answer but Yes goes back to the file dialog, so another name can be chosen.
        if (Box(text, plat::kTitleConfirm, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES)
            return path.toStdString();
    }
}

// Tells whether an indicator may go into the export: at once without a password, otherwise when
// the remembered or a typed one matches. With "abc" remembered, an indicator with "ABC" passes
// unasked, while one with "xyz" brings the prompt.
bool TIndexManagerDlg::PasswordGiven(const CQzIndex* index, TInputTextDlg& input, std::string* remembered,
                                     bool* cancelled) {
    *cancelled = false;
    if (!(index->flags & INDEX_PASSWORD)) return true;
    if (!remembered->empty() && strcasecmp(remembered->c_str(), index->password) == 0) return true;
    const std::string prompt = Format("请输入指标 %s 的密码:", index->name);
    input.Label1->setText(QString::fromStdString(prompt));
    if (!AskPassword(input, index->password)) {
        *cancelled = true;
        return false;
    }
    // Only one password is remembered; a later one typed with the box ticked takes its place.
    if (input.CheckBox1->isChecked()) *remembered = index->password;
    return true;
}

// Exports the selected group, the selected indicator or the selected list rows. An indicator whose
// password prompt is cancelled is left out and the export goes on with the next.
void TIndexManagerDlg::O1Click() {
    const int page = TabControl1->TabIndex();
    QTreeWidgetItem* node = page == 0 ? TreeView1->currentItem() : nullptr;
    if (page == 0 && (!node || !node->isSelected())) {
        Box("请先选中要导出的分组或指标。  ", plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
    }
    controls::TXPListBox* list = page == 1 ? ListBox1 : ListBox2;
    std::vector<const CQzIndex*> selected;
    if (page != 0) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                selected.push_back(
                    reinterpret_cast<const CQzIndex*>(list->item(i)->data(kIndexRole).value<quintptr>()));
        if (selected.empty()) {
            Box("请先选中要导出的指标。  ", plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
            return;
        }
    }
    const std::string path = ChooseFile(true);
    if (path.empty()) return;

    IndexExportFile file;
    TInputTextDlg input(this);
    // One dialog and one remembered password serve the whole export, so a ticked box carries over
    // from prompt to prompt.
    input.Setup("输入密码", "", "所有加密指标均使用此密码", 1, 31);
    input.CheckBox1->setChecked(true);
    std::string remembered;
    bool cancelled = false;
    if (page == 0) {
        const bool isGroup = node->data(0, kGroupRole).toBool();
        QTreeWidgetItem* groupNode = isGroup ? node : node->parent();
        const auto* group =
            reinterpret_cast<const CQzIndexGroup*>(groupNode->data(0, kIndexRole).value<quintptr>());
        file.AddGroup(*group);
        if (isGroup) {
            for (const CQzIndex* i = group->first; i; i = i->next)
                if (PasswordGiven(i, input, &remembered, &cancelled)) file.AddIndex(*i);
        } else {
            const auto* index =
                reinterpret_cast<const CQzIndex*>(node->data(0, kIndexRole).value<quintptr>());
            if (PasswordGiven(index, input, &remembered, &cancelled)) file.AddIndex(*index);
        }
    } else {
        // Walks the library instead of the selection, so indicators are written together with
        // their group. With two rows chosen from the first group and none from the second, the
        // file gets the first group once, then both indicators, and nothing of the second.
        for (const CQzIndexGroup* g = library_.firstGroup; g; g = g->next) {
            bool groupWritten = false;
            for (const CQzIndex* i = g->first; i; i = i->next) {
                if (std::find(selected.begin(), selected.end(), i) == selected.end()) continue;
                // The group goes in ahead of its first selected indicator, even if that one is
                // then left out for want of its password.
                if (!groupWritten) file.AddGroup(*g);
                groupWritten = true;
                if (PasswordGiven(i, input, &remembered, &cancelled)) file.AddIndex(*i);
            }
        }
    }
    // Nothing is written over the chosen file when no indicator went into the export.
    if (file.Count() == 0) {
        Box("没有导出任何指标。  ", plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
    }
    if (!file.Save(path)) return;
    char text[64];
    // 64 bytes are enough: the fixed text takes 25 bytes in UTF-8, the longest 32-bit number 11,
    // and the closing zero 1, which makes 37.
    std::snprintf(text, sizeof(text), "共导出 %d 个指标。  ", file.Count());
    Box(text, plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
}

void TIndexManagerDlg::I1Click() {
    const std::string path = ChooseFile(false);
    if (path.empty()) return;
    // The callback is asked about a name that already exists. Yes and No are passed on as such;
    // any other result, such as a closed box, counts as Cancel.
    const IndexImportResult result = ImportIndexFile(path, library_, [](const char* name) {
        const int answer = Box(Format("指标 %s 已存在，是否覆盖？  ", name), plat::kTitleConfirm,
                               plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION);
        return answer == plat::IDYES  ? IndexImportAnswer::Yes
               : answer == plat::IDNO ? IndexImportAnswer::No
                                      : IndexImportAnswer::Cancel;
    });
    // A file that could not be read leaves views and library state alone. After a read one the
    // rows are rebuilt at once, since records may have been added or replaced under them.
    if (result.read) {
        changed_ = true;
        FillLists();
    }
}
