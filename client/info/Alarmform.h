// TAlartfm (预警设置): the alarm list with its tool bar and the sound switch.
#pragma once

#include <QDialog>

class QAction;
class QCheckBox;
class QToolBar;
class QToolButton;
namespace controls {
class TXPStringGrid;
class TXPCheckBox;
} // namespace controls

class TAlartfm : public QDialog {
public:
    explicit TAlartfm(QWidget* owner);

    void FormCreate();
    void RefreshList();
    void BAddClick();
    void BModifyClick();
    void BEraiseClick();
    void BRemoveAllClick();
    void tbToolBar1Click();
    void CBSoundClick();
    void CBPopWinClick();
    void N8Click(bool on); // 工具栏: the tool bar shown as the item's new check says

    controls::TXPStringGrid* BaseGrid = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton *BAdd = nullptr, *BModify = nullptr, *BEraise = nullptr, *BRemoveAll = nullptr,
                *tbToolBar1 = nullptr;
    controls::TXPCheckBox* CBSound = nullptr;
    controls::TXPCheckBox* CBPopWin = nullptr;
    QAction* N8 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};
