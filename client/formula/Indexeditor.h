// TIndexEditorDlg: the formula editor. It edits a working copy of one indicator definition (name,
// description, password, placement, up to 16 parameters, formula and usage notes) and closes with OK only
// once the parameters pass their checks and the formula compiles; the caller copies the working copy.
#pragma once

#include "formula/Qzindex.h"

#include <QDialog>

#include <memory>
#include <string>

class QColorDialog;
class QLabel;
class QMenu;
class QAction;
namespace controls {
class TXPButton;
class TXPCheckBox;
class TXPEdit;
class TXPMemo;
class TXPRadioButton;
class TXPRichEdit;
class TXPStringGrid;
class TXPTabControl;
} // namespace controls
struct IndexFunctionInfo;

class TIndexEditorDlg : public QDialog {
public:
    explicit TIndexEditorDlg(QWidget* owner);
    ~TIndexEditorDlg() override;

    // Loads an existing indicator (its name can then not change); without it the dialog makes a new one.
    void SetIndex(const CQzIndex& index);
    void FillParamGrid();
    bool TestFormula();
    void Button1Click(); // 确定
    void Button3Click() { TestFormula(); }
    void Button4Click(); // 插入函数
    void Button5Click(); // 插入颜色
    void Button6Click(); // 帮助
    void CheckBox1Click();
    void RadioButton1Click();
    void TabControl1Change();
    void PopupMenu1Popup();

    // The working copy: what OK leaves to the caller.
    const CQzIndex& WorkingCopy() const { return *work_; }
    // Types text at the caret of the formula window: each '#' moves the caret one character back.
    void InsertAtCaret(const QString& text);

    controls::TXPEdit* Edit1 = nullptr; // name
    controls::TXPCheckBox* CheckBox1 = nullptr;
    controls::TXPEdit* Edit3 = nullptr; // password
    controls::TXPEdit* Edit2 = nullptr; // description
    controls::TXPRadioButton* RadioButton1 = nullptr;
    controls::TXPRadioButton* RadioButton2 = nullptr;
    controls::TXPRadioButton* RadioButton3 = nullptr;
    controls::TXPCheckBox* CheckBox2 = nullptr;
    QLabel* StaticText1 = nullptr;
    controls::TXPStringGrid* StringGrid1 = nullptr;
    controls::TXPTabControl* TabControl1 = nullptr;
    controls::TXPRichEdit* RichEdit1 = nullptr;
    controls::TXPMemo* Memo1 = nullptr;
    controls::TXPButton* Button3 = nullptr;
    controls::TXPButton* Button4 = nullptr;
    controls::TXPButton* Button5 = nullptr;
    controls::TXPButton* Button6 = nullptr;
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;
    QColorDialog* ColorDialog1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *N4 = nullptr, *N1 = nullptr, *N3 = nullptr, *N5 = nullptr, *N6 = nullptr, *N8 = nullptr;

protected:
    // The formula window and the grid take what the dialog grows by (it can be maximised).
    void resizeEvent(QResizeEvent* e) override;

private:
    void SetEnabledLook(controls::TXPEdit* edit, bool enabled);
    void SetError(const QString& text);
    std::unique_ptr<CQzIndex> work_;
    uint32_t loadedFlags_ = 0;
};

// What the function picker's record inserts into the formula ('#' moves the caret back one character).
std::string IndexInsertTemplate(const IndexFunctionInfo& picked);
// The text "插入颜色" inserts for a colour: ",COLOR" and blue, green, red in upper-case hexadecimal.
std::string IndexColorText(uint8_t red, uint8_t green, uint8_t blue);
// Whether a parameter name (GBK) is made of letters, digits, underscores and double-byte characters, not
// starting with a digit.
bool IsValidParamName(std::string_view nameGbk);
// The address of the help page on indicator formulas.
inline constexpr const char* kFormulaHelpUrl = "https://www.xemo.com.cn/help/formula.html";
