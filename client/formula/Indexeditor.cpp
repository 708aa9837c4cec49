// The formula editor.
#include "formula/Indexeditor.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xpmemo.h"
#include "controls/Xpradiobutton.h"
#include "controls/Xprichedit.h"
#include "controls/Xpstringgrid.h"
#include "controls/Xptabcontrol.h"
#include "formula/IndexDialogKit.h"
#include "formula/IndexLibrary.h"
#include "formula/Indexfunction.h"
#include "platform/Canvas.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace indexdlg;

namespace {

// The characters of the formula window before a byte position of its GBK text.
int CharsBefore(const std::string& gbk, int32_t bytes) {
    // A position outside the text is pulled to its nearest end, so a bad position from the
    // compiler still yields a place inside the formula.
    bytes = std::max<int32_t>(0, std::min<int32_t>(bytes, static_cast<int32_t>(gbk.size())));
    // GBK counts bytes and the formula window counts UTF-16 units, so the prefix is decoded and
    // measured. In 均:X the X starts at byte 3 (two bytes for 均, one for the colon), which gives 2.
    return static_cast<int>(QString::fromStdString(plat::GbkToUtf8(gbk.substr(0, bytes))).size());
}

} // namespace

// Walks GBK bytes, one character at a time. An empty name passes, so TestFormula drops empty rows
// before it asks. ASCII digits are accepted anywhere but in front: MA5 passes, 5MA does not.
bool IsValidParamName(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') continue;
        if (c >= '0' && c <= '9') {
            if (i == 0) return false;
            continue;
        }
        // A lead byte must be followed by a trail byte in 0x40..0xFE other than 0x7F. The trail is
        // skipped together with its lead because it may fall in the ASCII range and would then be
        // judged as a character of its own. A lead byte that ends the name falls through to the
        // rejection.
        if (c > 0x80 && i + 1 < name.size()) {
            const uint8_t t = static_cast<uint8_t>(name[i + 1]);
            if (t > 0x3F && t != 0x7F && t != 0xFF) {
                ++i;
                continue;
            }
        }
        return false;
    }
    return true;
}

// Returns the text to insert followed by one # for each character the caret must step back;
// InsertAtCaret counts and strips them. DRAWTEXT gives DRAWTEXT(,,'')##### and the five steps back
// over ,,'') leave the caret just behind the opening parenthesis.
std::string IndexInsertTemplate(const IndexFunctionInfo& picked) {
    const char* n = picked.name;
    auto is = [n](std::initializer_list<const char*> names) {
        for (const char* x : names)
            if (strcasecmp(n, x) == 0) return true;
        return false;
    };
    // The order of the cases matters: names with a shape of their own come first, and the argument
    // count decides only for the rest. Moved up, the count tests would catch operators, line
    // styles and functions with quoted arguments. Whatever has neither 0, 2 nor 3 arguments at
    // most ends as a plain call with the caret between its parentheses.
    const char* form = nullptr;
    if (is({"DRAWBMP", "DRAWTEXT"}))
        form = "%s(,,'')#####";
    else if (is({"ISCONTRACT", "ISSTOCK"}))
        form = "%s('')##";
    else if (is({"DRAWICON", "FILLRGN"}))
        form = "%s(,,)###";
    else if (is({"DRAWBKBMP"}))
        form = "%s(,'')####";
    else if (is({"PARTLINE", "POLYLINE"}))
        form = "%s(,)##";
    else if (is({"DRAWGBK", "DRAWNUMBER", "DRAWKLINE", "DRAWBARLINE"}))
        form = "%s(,,,)####";
    else if (is({"STICKLINE", "DRAWLINE", "DRAWSL"}))
        form = "%s(,,,,)#####";
    else if (is({"ALIGN", "VALIGN", "LINETHICK", "CIRCLEDOT", "COLORSTICK", "CROSSDOT", "POINTDOT", "STICK",
                 "VOLSTICK", "PRECIS", "COLOR", "FONTSIZE"}))
        form = ",%s";
    else if (is({"+", "-", "*", "/", "<", ">", "<=", ">=", "=", "<>"}))
        form = "%s";
    else if (is({"()", "{}"}))
        form = "%s#";
    else if (is({"\"\""}))
        return "\"$\"##";
    else if (is({"AND", "OR"}))
        form = " %s ";
    else if (is({"REFLINE"}))
        form = "%s:;#";
    else if (picked.maxArgs == 2 || is({"MAX", "MIN"}))
        form = "%s(,)##";
    else if (picked.maxArgs == 0)
        form = "%s";
    else if (picked.maxArgs == 3)
        form = "%s(,,)###";
    else
        form = "%s()#";
    // Only %s is replaced, by the name as the table spells it; the # marks and everything else are
    // copied through for InsertAtCaret.
    std::string out;
    for (const char* p = form; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += n;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The digits run blue, green, red, the reverse of the parameters: red 255, green 128, blue 0 gives
// ,COLOR0080FF. The leading comma lets the text follow an expression as an attribute. The result
// is always 12 characters, which the buffer holds with its terminator.
std::string IndexColorText(uint8_t red, uint8_t green, uint8_t blue) {
    char text[16];
    std::snprintf(text, sizeof(text), ",COLOR%02X%02X%02X", blue, green, red);
    return text;
}

// All editing goes into work_, an indicator owned by the dialog, so the one passed to SetIndex is
// not altered. The widgets are placed for a client area of 650 by 459, the base that resizeEvent
// calculates from.
TIndexEditorDlg::TIndexEditorDlg(QWidget* owner) : QDialog(owner), work_(std::make_unique<CQzIndex>()) {
    setWindowTitle(QStringLiteral("指标编辑器"));
    DialogLook(this, false);
    // Qt holds back the resize event of a hidden widget until it is shown. That matters here
    // because resizeEvent uses children that are created further down.
    resize(650, 459);

    // Top panel.
    auto* nameLabel = new QLabel(QStringLiteral("名称:"), this);
    nameLabel->setGeometry(8, 10, 36, 20);
    Edit1 = new controls::TXPEdit(this);
    Edit1->setGeometry(46, 8, 120, 22);
    // The limit counts characters, while the field it ends in is sized in GBK bytes and a Chinese
    // character takes two, so Button1Click bounds the copy again by the field's size.
    Edit1->setMaxLength(15);
    CheckBox1 = new controls::TXPCheckBox(QStringLiteral("密码:"), this);
    CheckBox1->setGeometry(176, 10, 56, 20);
    Edit3 = new controls::TXPEdit(this);
    Edit3->setGeometry(234, 8, 120, 22);
    Edit3->setMaxLength(31);
    Edit3->setEchoMode(QLineEdit::Password);
    auto* descLabel = new QLabel(QStringLiteral("描述:"), this);
    descLabel->setGeometry(8, 38, 36, 20);
    Edit2 = new controls::TXPEdit(this);
    Edit2->setGeometry(46, 36, 308, 22);
    Edit2->setMaxLength(511);
    RadioButton1 = new controls::TXPRadioButton(QStringLiteral("副图"), this);
    RadioButton1->setGeometry(366, 10, 56, 20);
    RadioButton2 = new controls::TXPRadioButton(QStringLiteral("主图叠加"), this);
    RadioButton2->setGeometry(424, 10, 80, 20);
    RadioButton3 = new controls::TXPRadioButton(QStringLiteral("主图"), this);
    RadioButton3->setGeometry(506, 10, 56, 20);
    RadioButton1->setChecked(true);
    CheckBox2 = new controls::TXPCheckBox(QStringLiteral("以相对坐标叠加"), this);
    CheckBox2->setGeometry(424, 38, 130, 20);
    CheckBox2->setVisible(false);
    StaticText1 = new QLabel(this);
    StaticText1->setGeometry(8, 64, 634, 18);
    StaticText1->setStyleSheet(QStringLiteral("color: #FF0000;"));

    // Parameters.
    StringGrid1 = new controls::TXPStringGrid(this);
    StringGrid1->setGeometry(8, 86, 234, 326);
    StringGrid1->SetColCount(5);
    // One heading row and 16 parameter rows; grid row r stands for params[r - 1].
    StringGrid1->SetRowCount(17);
    StringGrid1->Options |= controls::goEditing | controls::goAlwaysShowEditor | controls::goColSizing;
    StringGrid1->SetDefaultRowHeight(18);
    StringGrid1->SetColWidths(0, 35);
    for (int c = 1; c <= 4; ++c)
        StringGrid1->SetColWidths(c, 48);
    const char* const heads[5] = {" 参数", " 名称", " 最小值", " 最大值", " 缺省值"};
    for (int c = 0; c < 5; ++c)
        StringGrid1->SetCells(c, 0, QString::fromUtf8(heads[c]));
    for (int r = 1; r <= 16; ++r)
        StringGrid1->SetCells(0, r, QStringLiteral("%1").arg(r, 4));
    StringGrid1->FocusCell(1, 1);

    // Formula and notes.
    TabControl1 = new controls::TXPTabControl(this);
    TabControl1->setGeometry(250, 86, 392, 326);
    TabControl1->SetTabs({QStringLiteral("指标公式"), QStringLiteral("用法说明")});
    TabControl1->SetTabIndex(0);
    const plat::Rect page = TabControl1->DisplayRect();
    RichEdit1 = new controls::TXPRichEdit(TabControl1);
    // Pasted text loses its formatting, so the window holds nothing but the characters that are
    // compiled.
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setGeometry(page.left + 2, page.top + 2, page.Width() - 4, page.Height() - 4);
    QFont fixed(QString::fromStdString(plat::MapFaceName("Fixedsys")));
    fixed.setPixelSize(16);
    fixed.setStyleHint(QFont::Monospace);
    RichEdit1->setFont(fixed);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    Memo1 = new controls::TXPMemo(TabControl1);
    // The notes lie exactly over the formula on the same page; TabControl1Change shows one and
    // hides the other.
    Memo1->setGeometry(RichEdit1->geometry());
    Memo1->setVisible(false);
    TabControl1->OnChange = [this](controls::TXPTabBase*) { TabControl1Change(); };

    // Buttons.
    auto button = [this](const char* caption, int x) { return DialogButton(this, caption, x, 424); };
    Button3 = button("测试(&T)", 8);
    Button4 = button("插入函数(&F)", 92);
    Button5 = button("插入颜色(&C)", 176);
    Button6 = button("帮助(&H)", 260);
    Button1 = button("确定", 480);
    Button1->setDefault(true);
    Button2 = button("取消", 564);
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);

    PopupMenu1 = new QMenu(this);
    N4 = PopupMenu1->addAction(QStringLiteral("撤销(&U)"), RichEdit1, &QTextEdit::undo);
    PopupMenu1->addSeparator();
    N1 = PopupMenu1->addAction(QStringLiteral("剪切(&T)"), RichEdit1, &QTextEdit::cut);
    N3 = PopupMenu1->addAction(QStringLiteral("复制(&C)"), RichEdit1, &QTextEdit::copy);
    N5 = PopupMenu1->addAction(QStringLiteral("粘贴(&P)"), RichEdit1, &QTextEdit::paste);
    N6 = PopupMenu1->addAction(QStringLiteral("删除(&D)"), this,
                               [this] { RichEdit1->textCursor().removeSelectedText(); });
    PopupMenu1->addSeparator();
    N8 = PopupMenu1->addAction(QStringLiteral("全选(&A)"), RichEdit1, &QTextEdit::selectAll);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The items are enabled or greyed just before the menu opens, since selection, undo state
        // and clipboard may have changed since the last time.
        PopupMenu1Popup();
        PopupMenu1->exec(RichEdit1->viewport()->mapToGlobal(at));
    });

    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    for (auto* r : {RadioButton1, RadioButton2, RadioButton3})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // A change of choice toggles two buttons, the one released and the one pressed; only
            // the pressed one is acted on.
            if (on) RadioButton1Click();
        });
    // The box starts unticked and has sent no signal yet, so the password field is put into its
    // disabled state by hand.
    CheckBox1Click();
}

// Defined here, where CQzIndex is a complete type, as deleting the object held by work_ requires.
TIndexEditorDlg::~TIndexEditorDlg() = default;

void TIndexEditorDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // Below the design size the layout stops shrinking. The offsets reproduce the constructor's
    // geometry: at 650 by 459 the tab control gets 650 - 258 = 392 by 459 - 133 = 326, and the
    // buttons sit at 459 - 35 = 424.
    const int w = std::max(width(), 650), h = std::max(height(), 459);
    StaticText1->resize(w - 16, StaticText1->height());
    StringGrid1->resize(StringGrid1->width(), h - 133);
    TabControl1->resize(w - 258, h - 133);
    // Read after the tab control has its new size; the page rectangle taken earlier would leave
    // both editors at the old one.
    const plat::Rect page = TabControl1->DisplayRect();
    RichEdit1->setGeometry(page.left + 2, page.top + 2, page.Width() - 4, page.Height() - 4);
    Memo1->setGeometry(RichEdit1->geometry());
    for (auto* b : {Button3, Button4, Button5, Button6})
        b->move(b->x(), h - 35);
    Button1->move(w - 170, h - 35);
    Button2->move(w - 86, h - 35);
    // The formula window repaints at its new size.
    RichEdit1->viewport()->update();
}

void TIndexEditorDlg::SetEnabledLook(controls::TXPEdit* edit, bool enabled) {
    edit->setEnabled(enabled);
    QPalette p = edit->palette();
    // Both colours come from the dialog's palette and not from the edit's own, which this function
    // overwrites; otherwise the normal background could not be restored on enabling.
    p.setColor(QPalette::Base, enabled ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    edit->setPalette(p);
}

void TIndexEditorDlg::SetError(const QString& text) {
    StaticText1->setText(text);
}

// Loads an existing indicator for editing. Its name is shown but locked, and Button1Click takes
// the disabled name field as the sign to skip the checks for an empty or occupied name.
void TIndexEditorDlg::SetIndex(const CQzIndex& index) {
    work_->CopyDefinition(index);
    loadedFlags_ = index.flags;
    Edit1->setText(FromGbk(index.name));
    SetEnabledLook(Edit1, false);
    Edit3->setText(FromGbk(index.password));
    Edit2->setText(FromGbk(index.description));
    CheckBox1->setChecked((index.flags & INDEX_PASSWORD) != 0);
    // Setting a box to the state it already has sends no toggled signal, so the password field is
    // brought in line explicitly.
    CheckBox1Click();
    switch (index.flags & INDEX_PLACEMENT_MASK) {
    case 0:
        RadioButton1->setChecked(true);
        break;
    case 2:
        RadioButton3->setChecked(true);
        break;
    // Every placement other than 0 and 2 is shown as an overlay, and accepting the dialog then
    // stores it as 1.
    default:
        RadioButton2->setChecked(true);
        CheckBox2->setVisible(true);
        CheckBox2->setChecked((index.flags & INDEX_RELATIVE_OVERLAY) != 0);
        break;
    }
    FillParamGrid();
    RichEdit1->setPlainText(FromGbk(index.formula));
    Memo1->setPlainText(FromGbk(index.notes));
}

// Shows the parameters of work_ and blanks the rows beyond them. After a test this closes gaps:
// names typed in rows 1 and 3 come back in rows 1 and 2, with their numbers rewritten in the
// standard form.
void TIndexEditorDlg::FillParamGrid() {
    for (int r = 1; r <= 16; ++r) {
        const uint32_t p = static_cast<uint32_t>(r - 1);
        if (p < work_->paramCount) {
            const CQzIndexParam& param = work_->params[p];
            StringGrid1->SetCells(1, r, FromGbk(param.name));
            StringGrid1->SetCells(2, r, FloatText(param.minimum));
            StringGrid1->SetCells(3, r, FloatText(param.maximum));
            StringGrid1->SetCells(4, r, FloatText(param.defaultValue));
        } else {
            for (int c = 1; c <= 4; ++c)
                StringGrid1->SetCells(c, r, QString());
        }
    }
    StringGrid1->update();
}

// Rebuilds the parameters from the grid, then compiles the formula into work_. A bad parameter
// returns at once, with the grid left as typed so that the row number in the message still fits,
// and work_ holding only the rows before it.
bool TIndexEditorDlg::TestFormula() {
    StringGrid1->HideEditor(true);
    // The parameters are rebuilt from the grid; the formula compiled below reads them.
    work_->paramCount = 0;
    for (auto& p : work_->params)
        p = CQzIndexParam{};
    for (int r = 1; r <= 16; ++r) {
        std::string name = plat::QStringToGbk(StringGrid1->Cells(1, r));
        // Cut before the checks, so validity and duplicates are judged on the name that will be
        // stored.
        name.resize(plat::GbkTruncateLength(name, kParamNameMax));
        // A row without a name is no parameter, whatever numbers stand beside it.
        if (name.empty()) continue;
        auto fail = [&](const char* form) {
            char text[256];
            std::snprintf(text, sizeof(text), form, r);
            SetError(QString::fromUtf8(text));
            return false;
        };
        if (!IsValidParamName(name))
            return fail(
                "参数 %d 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  ");
        // Looks among the rows already added; the current one joins them only at the end of the
        // loop body, so it can't clash with itself.
        if (work_->FindParam(name.c_str()) >= 0)
            return fail("参数 %d 名称与已有参数重复，请使用其它名称。  ");
        CQzIndexParam p;
        plat::GbkCopy(p.name, sizeof(p.name), name);
        p.minimum = ReadNumber(StringGrid1->Cells(2, r));
        p.maximum = ReadNumber(StringGrid1->Cells(3, r));
        if (p.minimum > p.maximum) return fail("错误。参数 %d 的最小值必须小于等于最大值。  ");
        p.defaultValue = ReadNumber(StringGrid1->Cells(4, r));
        // Written as a negated range test so that a NaN in any of the three numbers fails here
        // too, which the comparison of minimum and maximum above would let through. With a range
        // of 1 to 100 a default of 0 is refused, while 1 and 100 themselves pass.
        if (!(p.minimum <= p.defaultValue && p.defaultValue <= p.maximum))
            return fail("错误。参数 %d 的缺省值必须介于最小值与最大值之间。  ");
        // The grid has no column for the step or the current value: the step is fixed at 1 and the
        // value starts at the default.
        p.step = 1.0;
        p.value = p.defaultValue;
        work_->AddParam(p);
    }
    FillParamGrid();
    RichEdit1->moveCursor(QTextCursor::Start);
    bool ok = false;
    // The same GBK string is compiled and later used to convert the error position; a text fetched
    // anew or in another encoding could make the byte offsets point elsewhere.
    const std::string text = plat::QStringToGbk(RichEdit1->toPlainText());
    if (text.empty()) {
        SetError(QStringLiteral("指标公式不能为空。"));
    } else {
        SetError(QString());
        // Cross references must name instruments that exist.
        ok = work_->Compile(text.c_str(), false);
        if (ok) {
            SetError(QStringLiteral("测试通过。"));
        } else {
            char message[64];
            int32_t pos = 0, len = 0;
            work_->GetError(message, &pos, &len);
            SetError(FromGbk(message));
            const int from = CharsBefore(text, pos);
            // A negative length counts as zero, which leaves a bare caret at the error. For
            // position 3 and length 1 in 均:X the range is 2 to 3, selecting the X.
            const int to = CharsBefore(text, pos + std::max<int32_t>(len, 0));
            QTextCursor c = RichEdit1->textCursor();
            // The first call drops the anchor and the second moves away from it, which makes the
            // selection. The cursor is a copy, so nothing shows until it is handed back to the
            // window.
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            RichEdit1->setTextCursor(c);
            RichEdit1->ensureCursorVisible();
        }
    }
    RichEdit1->setFocus();
    return ok;
}

// Checks the name, then the formula, and only then writes the remaining fields into work_. Each
// failure returns with the dialog still open, so acceptance implies a formula that has just
// compiled with the parameters in the grid.
void TIndexEditorDlg::Button1Click() {
    if (Edit1->isEnabled()) {
        const std::string name = plat::QStringToGbk(Edit1->text());
        const char* problem = nullptr;
        if (name.empty())
            problem = "请指定指标的名称。  ";
        else if (IndexLibrary.FindIndex(name.c_str()))
            problem = "指标名称已被占用，请使用其它名称。  ";
        if (problem) {
            plat::MessageBox(0, problem, plat::kTitleError,
                             plat::MB_OK | plat::MB_ICONWARNING | plat::MB_TOPMOST);
            Edit1->setFocus();
            return;
        }
    }
    if (!TestFormula()) return;
    // The fields are zeroed whole before each copy so that a shorter text leaves nothing of a
    // longer old one behind it.
    std::memset(work_->name, 0, sizeof(work_->name));
    plat::GbkCopy(work_->name, sizeof(work_->name), plat::QStringToGbk(Edit1->text()));
    std::memset(work_->description, 0, sizeof(work_->description));
    plat::GbkCopy(work_->description, sizeof(work_->description), plat::QStringToGbk(Edit2->text()));
    // Cleared even when the box is unticked, so that removing the protection removes the stored
    // password as well.
    std::memset(work_->password, 0, sizeof(work_->password));
    if (CheckBox1->isChecked())
        plat::GbkCopy(work_->password, sizeof(work_->password), plat::QStringToGbk(Edit3->text()));
    // A failed test empties the working copy: the flags the editor does not set come from the indicator.
    uint32_t flags =
        (loadedFlags_ & ~(INDEX_PASSWORD | INDEX_PLACEMENT_MASK | INDEX_RELATIVE_OVERLAY | INDEX_FUTURE)) |
        (work_->flags & INDEX_FUTURE);
    if (CheckBox1->isChecked()) flags |= INDEX_PASSWORD;
    // The reverse of the switch in SetIndex: 0 for a separate pane, 1 for an overlay, 2 for the
    // main chart. The relative flag below is set only together with 1.
    const uint32_t placement = RadioButton2->isChecked() ? 1 : RadioButton3->isChecked() ? 2 : 0;
    flags |= placement;
    if (placement == 1 && CheckBox2->isChecked()) flags |= INDEX_RELATIVE_OVERLAY;
    work_->flags = flags;
    // Emptied notes are emptied in the copy too.
    const std::string notes = plat::QStringToGbk(Memo1->toPlainText());
    if (notes.empty()) {
        if (work_->notes) work_->notes[0] = 0;
    } else {
        work_->SetNotes(notes.c_str());
    }
    accept();
}

// Inserts at the caret, replacing any selection, and then moves left once for each # found.
// MA(,)## becomes MA(,) with the caret before the comma; a text without marks, such as a colour,
// leaves the caret behind it. A literal # cannot be inserted this way.
void TIndexEditorDlg::InsertAtCaret(const QString& text) {
    RichEdit1->setFocus();
    QString typed = text;
    const int back = static_cast<int>(typed.count(QLatin1Char('#')));
    typed.remove(QLatin1Char('#'));
    QTextCursor c = RichEdit1->textCursor();
    c.insertText(typed);
    c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, back);
    RichEdit1->setTextCursor(c);
}

void TIndexEditorDlg::Button4Click() {
    TIndexFunctionDlg picker(this);
    if (picker.exec() != QDialog::Accepted) return;
    const IndexFunctionInfo& picked = picker.Picked();
    if (!picked.name[0]) return;
    // The name goes in whole and exactly as the table spells it.
    InsertAtCaret(QString::fromStdString(plat::GbkToUtf8(IndexInsertTemplate(picked))));
}

void TIndexEditorDlg::Button5Click() {
    // Colours go into the formula only, so nothing happens while the notes are shown.
    if (TabControl1->TabIndex() != 0) return;
    if (ColorDialog1->exec() != QDialog::Accepted) {
        RichEdit1->setFocus();
        return;
    }
    const QColor c = ColorDialog1->selectedColor();
    InsertAtCaret(QString::fromStdString(IndexColorText(
        static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()))));
}

void TIndexEditorDlg::Button6Click() {
    if (!plat::OpenUrl(kFormulaHelpUrl))
        plat::MessageBox(0, "无法启动浏览器。  ", plat::kTitleError,
                         plat::MB_OK | plat::MB_ICONERROR | plat::MB_TOPMOST);
}

void TIndexEditorDlg::CheckBox1Click() {
    SetEnabledLook(Edit3, CheckBox1->isChecked());
}

void TIndexEditorDlg::RadioButton1Click() {
    const bool overlay = RadioButton2->isChecked();
    // Unticked before it is hidden, so returning to the overlay placement starts without the
    // relative option.
    if (!overlay) CheckBox2->setChecked(false);
    CheckBox2->setVisible(overlay);
}

void TIndexEditorDlg::TabControl1Change() {
    const bool formula = TabControl1->TabIndex() == 0;
    RichEdit1->setVisible(formula);
    Memo1->setVisible(!formula);
}

void TIndexEditorDlg::PopupMenu1Popup() {
    const QTextCursor c = RichEdit1->textCursor();
    const bool selection = c.hasSelection();
    const QString all = RichEdit1->toPlainText();
    N4->setEnabled(RichEdit1->document()->isUndoAvailable());
    N1->setEnabled(selection);
    N3->setEnabled(selection);
    N6->setEnabled(selection);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    N5->setEnabled(clip && clip->hasText());
    // Greyed for an empty text and when everything is selected already. Comparing lengths is
    // enough: the selection marks line breaks with a different character than the plain text does,
    // but each still counts as one.
    N8->setEnabled(!all.isEmpty() && c.selectedText().size() != all.size());
}
