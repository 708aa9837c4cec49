// Option screening TOptionFilterForm ("期权筛选"): the user picks underlyings and criteria; the run
// fetches fresh figures for the underlyings and the candidate options from the info server in batches
// of at most 500, with the progress dialog shown, and stores the options that pass in a user block.
#pragma once

#include "options/OptionScreen.h"
#include "platform/Types.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class TQZProgressForm;

namespace controls {
class TXPButton;
class TXPCheckBox;
class TXPCheckListBox;
class TXPComboBox;
class TXPEdit;
class TXPRadioButton;
class TXPUpDown;
} // namespace controls

// Opens the program's one screening dialog (made on first use with the owner) and brings it forward.
void ShowOptionFilter(QWidget* owner);
// The program's screening dialog, null before the first opening or after it was released.
class TOptionFilterForm* OptionFilterFormInstance();
void ReleaseOptionFilterForm();

class TOptionFilterForm : public QDialog {
public:
    explicit TOptionFilterForm(QWidget* owner);
    ~TOptionFilterForm() override;

    plat::WndHandle Handle() const { return hwnd_; }

    void ListUnderlyings();
    void FillUnderlyingList();
    void FormShow();
    void XPButton1Click(); // 执行筛选
    void ReadCriteria();
    void Timer1Timer();
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam);
    // The names checked in the underlying list, in list order (GBK).
    std::vector<std::string> CheckedNames() const;
    // The local time the month limits count from; the clock unless a test sets it.
    std::function<PACKTIME()> Now;

    // Set by the constructor; the frame releases a dialog whose flag was cleared.
    uint8_t KeepFlag = 0;
    std::vector<std::string> UnderlyingNames; // GBK
    OptionScreen Screen;
    int32_t Stage = 0;
    int32_t Batch = 0;
    int32_t RequestId = 0;
    int32_t TimerTicks = 0;
    int32_t WaitState = 0; // 0 idle, 1 waiting, 2 timed out, 3 storing the block failed
    TQZProgressForm* Progress = nullptr;

    controls::TXPCheckBox *XPCheckBox1 = nullptr, *XPCheckBox2 = nullptr, *XPCheckBox3 = nullptr,
                          *XPCheckBox4 = nullptr, *XPCheckBox5 = nullptr, *XPCheckBox6 = nullptr,
                          *XPCheckBox7 = nullptr;
    controls::TXPRadioButton *XPRadioButton1 = nullptr, *XPRadioButton2 = nullptr, *XPRadioButton3 = nullptr,
                             *XPRadioButton4 = nullptr, *XPRadioButton5 = nullptr, *XPRadioButton6 = nullptr;
    controls::TXPCheckListBox* XPCheckListBox1 = nullptr;
    controls::TXPEdit *XPEdit1 = nullptr, *XPEdit2 = nullptr, *XPEdit3 = nullptr, *XPEdit4 = nullptr;
    controls::TXPUpDown *XPUpDown1 = nullptr, *XPUpDown2 = nullptr, *XPUpDown3 = nullptr,
                        *XPUpDown4 = nullptr;
    controls::TXPComboBox* XPComboBox1 = nullptr;
    controls::TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    void RequestUnderlyingData(int dataCode);
    void RequestCandidateData(int dataCode);
    void SendRequest(int dataCode, const std::vector<uint32_t>& list);
    void ReadResultFile(int dataCode, plat::WParam file);
    void SetProgress(int position);
    void EndStage1();
    void EndStage2();
    void EndStage3();
    void EndStage4();
    bool SaveResultBlock();
    void StopWaiting();

    plat::WndHandle hwnd_ = 0;
    bool timerOn_ = false;
};
