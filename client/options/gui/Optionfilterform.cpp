// Option screening: the dialog's controls and checks, the run's stages driven by the info server's
// answers, its time-out, and the result block.
#include "options/gui/Optionfilterform.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpchecklistbox.h"
#include "controls/Xpcombobox.h"
#include "controls/Xpedit.h"
#include "controls/Xpradiobutton.h"
#include "controls/Xpupdown.h"
#include "foundation/TypedNumber.h"
#include "marketdata/BlockGroup.h"
#include "network/InfoDispatch.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "options/OptionsCalculator.h"
#include "options/gui/Qzprogressform.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/PaneInterface.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Shows the option screening dialog and runs a screening as a chain of stages driven by window
// messages. The button handler checks the input, posts a start message to its own window and then
// blocks in the progress form, whose event loop lets WndProc work through the stages. Stage says
// which kind of answer is expected, Batch which slice of the list is being asked for, and
// RequestId must match for an answer to count. WaitState tells the handler how the run went: 1
// while an answer is awaited, 2 after a failed or timed-out request, 3 when the result could not
// be stored.
constexpr uintptr_t kTimer1 = 1;
// The wParam of a step that names no answer file (the self-posted start, an empty request).
constexpr plat::WParam kNoFile = kNoSortResultFile;

// The frame owns the dialog as its child window; the pointer clears when the frame deletes it.
QPointer<TOptionFilterForm>& Instance() {
    static QPointer<TOptionFilterForm> form;
    return form;
}

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

void Say(plat::WndHandle owner, const std::string& utf8) {
    plat::MessageBox(owner, utf8, plat::kTitleInfo, plat::MB_OK | plat::MB_ICONINFORMATION);
}

PACKTIME LocalNow() {
    const plat::SystemTime t = plat::GetLocalTime();
    return MakePackedTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

} // namespace

void ShowOptionFilter(QWidget* owner) {
    QPointer<TOptionFilterForm>& form = Instance();
    // Deleting the form clears the QPointer, so the next line sees null and creates a new dialog.
    if (form && form->KeepFlag == 0) delete form.data();
    if (!form) form = new TOptionFilterForm(owner);
    form->show();
    form->raise();
    form->activateWindow();
}

TOptionFilterForm* OptionFilterFormInstance() {
    return Instance().data();
}

void ReleaseOptionFilterForm() {
    delete Instance().data();
}

TOptionFilterForm::TOptionFilterForm(QWidget* owner) : QDialog(owner) {
    KeepFlag = 1;
    // The clock is a member that can be replaced; ReadCriteria falls back to LocalNow when it is
    // empty.
    Now = LocalNow;
    setWindowTitle(U("期权筛选"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    QFont f(U("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(505, 487);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The controls must exist before ListUnderlyings, which reads the two category boxes and fills
    // the list.
    BuildControls();
    // Timer ticks and info server answers reach the dialog through this handle, so it has to exist
    // before a run starts.
    hwnd_ = plat::AttachWidget(this, [this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
        return WndProc(msg, w, l);
    });
    RequestId = 0;
    ListUnderlyings();
}

TOptionFilterForm::~TOptionFilterForm() {
    // The timer belongs to the window handle and is stopped while that handle is still valid.
    StopWaiting();
    delete Progress;
    Progress = nullptr;
    if (hwnd_) plat::DestroyWindow(hwnd_);
}

void TOptionFilterForm::BuildControls() {
    auto check = [this](QWidget* parent, const char* caption, int x, int y, int w, bool on) {
        auto* c = new controls::TXPCheckBox(U(caption), parent);
        c->setGeometry(x, y, w, 20);
        c->setChecked(on);
        return c;
    };
    auto radio = [](QWidget* parent, const char* caption, int x, int y, int w) {
        auto* r = new controls::TXPRadioButton(U(caption), parent);
        r->setGeometry(x, y, w, 20);
        return r;
    };
    auto label = [](QWidget* parent, const char* caption, int x, int y) {
        auto* l = new QLabel(U(caption), parent);
        l->move(x, y + 3);
        return l;
    };
    auto spin = [](QWidget* parent, int x, int y, int min, int max, controls::TXPEdit** edit,
                   controls::TXPUpDown** updown) {
        *edit = new controls::TXPEdit(parent);
        (*edit)->setGeometry(x, y, 56, 20);
        (*edit)->setText(QStringLiteral("0"));
        *updown = new controls::TXPUpDown(parent);
        (*updown)->setGeometry(x + 56, y, 16, 20);
        (*updown)->Min = min;
        (*updown)->Max = max;
        (*updown)->SetAssociate(*edit);
        (*edit)->setEnabled(false);
        (*updown)->setEnabled(false);
    };

    auto* group1 = new QGroupBox(U("关注的品种"), this);
    group1->setGeometry(8, 6, 489, 226);
    XPCheckBox1 = check(group1, "指数", 14, 22, 60, true);
    XPCheckBox2 = check(group1, "期货", 84, 22, 60, true);
    XPRadioButton1 = radio(group1, "所有月份", 14, 48, 84);
    XPRadioButton2 = radio(group1, "近一月", 104, 48, 70);
    XPRadioButton3 = radio(group1, "近三月", 180, 48, 70);
    XPRadioButton1->setChecked(true);
    auto* months = new QButtonGroup(group1);
    for (auto* r : {XPRadioButton1, XPRadioButton2, XPRadioButton3})
        months->addButton(r);
    XPCheckBox3 = check(group1, "看涨", 290, 48, 60, true);
    XPCheckBox4 = check(group1, "看跌", 360, 48, 60, true);
    label(group1, "标的", 14, 72);
    XPCheckListBox1 = new controls::TXPCheckListBox(group1);
    XPCheckListBox1->setGeometry(14, 94, 461, 120);
    XPCheckListBox1->setFlow(QListView::TopToBottom);
    XPCheckListBox1->setWrapping(true);
    XPCheckListBox1->setResizeMode(QListView::Adjust);
    XPCheckListBox1->setGridSize(QSize(110, 20));

    auto* group2 = new QGroupBox(U("活跃度"), this);
    group2->setGeometry(8, 238, 489, 104);
    XPCheckBox5 = check(group2, "成交量大于标的成交量的", 14, 22, 180, false);
    spin(group2, 200, 22, 0, 30000, &XPEdit1, &XPUpDown1);
    label(group2, "%", 274, 22);
    XPCheckBox6 = check(group2, "持仓量大于标的持仓量的", 14, 48, 180, false);
    spin(group2, 200, 48, 0, 30000, &XPEdit2, &XPUpDown2);
    label(group2, "%", 274, 48);
    XPCheckBox7 = check(group2, "只选择平值期权上下", 14, 74, 180, false);
    spin(group2, 200, 74, 0, 1000, &XPEdit3, &XPUpDown3);
    label(group2, "档", 274, 74);

    auto* group3 = new QGroupBox(U("价值"), this);
    group3->setGeometry(8, 348, 489, 84);
    XPRadioButton4 = radio(group3, "所有", 14, 24, 60);
    XPRadioButton5 = radio(group3, "只选择实值期权", 84, 24, 130);
    XPRadioButton6 = radio(group3, "溢价率小于", 14, 52, 100);
    XPRadioButton4->setChecked(true);
    auto* values = new QButtonGroup(group3);
    for (auto* r : {XPRadioButton4, XPRadioButton5, XPRadioButton6})
        values->addButton(r);
    // The lower bound is negative, unlike that of the other three fields, so a premium limit below
    // zero can be set.
    spin(group3, 120, 52, -100, 30000, &XPEdit4, &XPUpDown4);
    label(group3, "% 的期权", 194, 52);

    label(this, "筛选结果存储到", 12, 448);
    XPComboBox1 = new controls::TXPComboBox(this);
    XPComboBox1->setEditable(true);
    XPComboBox1->setGeometry(110, 446, 130, 22);
    label(this, "板块", 246, 448);
    XPButton1 = new controls::TXPButton(U("执行筛选"), this);
    XPButton1->setGeometry(320, 444, 80, 26);
    XPButton2 = new controls::TXPButton(U("放弃"), this);
    XPButton2->setGeometry(410, 444, 80, 26);

    // Signals are connected after the initial states are set, so ticking the boxes during
    // construction does not trigger ListUnderlyings.
    QObject::connect(XPCheckBox1, &QCheckBox::toggled, [this](bool) { ListUnderlyings(); });
    QObject::connect(XPCheckBox2, &QCheckBox::toggled, [this](bool) { ListUnderlyings(); });
    auto enables = [](controls::TXPCheckBox* box, controls::TXPEdit* edit, controls::TXPUpDown* updown) {
        // The pointers are captured by value because the parameters of the outer lambda are gone
        // by the time the signal fires.
        QObject::connect(box, &QCheckBox::toggled, [edit, updown](bool on) {
            edit->setEnabled(on);
            updown->setEnabled(on);
        });
    };
    enables(XPCheckBox5, XPEdit1, XPUpDown1);
    enables(XPCheckBox6, XPEdit2, XPUpDown2);
    enables(XPCheckBox7, XPEdit3, XPUpDown3);
    for (auto* r : {XPRadioButton4, XPRadioButton5, XPRadioButton6})
        QObject::connect(r, &QRadioButton::toggled, [this](bool) {
            // A change of choice toggles two buttons, the one left and the one entered, so the
            // state is read from the button itself and not from the signal's argument.
            const bool on = XPRadioButton6->isChecked();
            XPEdit4->setEnabled(on);
            XPUpDown4->setEnabled(on);
        });
    QObject::connect(XPButton1, &QPushButton::clicked, [this] { XPButton1Click(); });
    QObject::connect(XPButton2, &QPushButton::clicked, [this] { reject(); });
}

// ---- underlyings and blocks

void TOptionFilterForm::ListUnderlyings() {
    // The list is rebuilt from nothing whenever a category box changes, and FillUnderlyingList
    // ticks every entry, so names unticked earlier come back ticked.
    UnderlyingNames.clear();
    const OptionsCalculator* calc = GetOptionsCalculator();
    auto append = [this](const std::vector<std::string>& names) {
        UnderlyingNames.insert(UnderlyingNames.end(), names.begin(), names.end());
    };
    if (XPCheckBox1->isChecked()) append(calc->GetUnderlyingNamesOfCategory(OPTION_INDEX));
    if (XPCheckBox2->isChecked()) append(calc->GetUnderlyingNamesOfCategory(OPTION_FUTURES));
    FillUnderlyingList();
}

void TOptionFilterForm::FillUnderlyingList() {
    XPCheckListBox1->clear();
    for (const std::string& name : UnderlyingNames) {
        XPCheckListBox1->AddItem(QString::fromUtf8(plat::GbkToUtf8(name).c_str()));
        XPCheckListBox1->SetChecked(XPCheckListBox1->count() - 1, true);
    }
}

// Names were converted from GBK for display and are converted back here, since the screening takes
// them in GBK as the calculator supplied them.
std::vector<std::string> TOptionFilterForm::CheckedNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < XPCheckListBox1->count(); ++i)
        if (XPCheckListBox1->Checked(i))
            names.push_back(plat::QStringToGbk(XPCheckListBox1->item(i)->text()));
    return names;
}

void TOptionFilterForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TOptionFilterForm::FormShow() {
    // Runs at every show, so blocks added or removed meanwhile are picked up; a name typed earlier
    // is lost.
    XPComboBox1->clear();
    for (int i = 0; i < g_BlockCount; ++i) {
        const BLOCKINFO& b = g_Blocks[i];
        if (!b.inUse || b.kind != BLOCK_USER) continue;
        // strnlen bounds the read in case the name fills its array without a terminating zero. The
        // block id goes along as item data, where SaveResultBlock looks it up.
        XPComboBox1->addItem(
            QString::fromUtf8(plat::GbkToUtf8(std::string(b.name, strnlen(b.name, sizeof(b.name)))).c_str()),
            static_cast<int>(b.blockId));
    }
    XPComboBox1->setCurrentIndex(XPComboBox1->count() > 0 ? 0 : -1);
}

// ---- the run

void TOptionFilterForm::ReadCriteria() {
    ScreenCriteria& c = Screen.Criteria;
    c = ScreenCriteria{};
    // 0 sets no expiry limit, 1 allows one month from now and 2 allows three.
    c.MonthMode = XPRadioButton2->isChecked() ? 1 : XPRadioButton3->isChecked() ? 2 : 0;
    if (c.MonthMode != 0) {
        // The limit is found by stepping one month at a time from the present: once for mode 1,
        // three times for mode 2.
        PACKTIME limit = Now ? Now() : LocalNow();
        for (int i = 0; i < (c.MonthMode == 1 ? 1 : 3); ++i)
            limit = OptionScreen::AddOneMonth(limit);
        c.ExpiryLimit = limit;
    }
    const bool calls = XPCheckBox3->isChecked(), puts = XPCheckBox4->isChecked();
    // 0 takes both kinds, 1 calls only, 2 puts only; 3 means that neither box is ticked.
    c.CallPutMode = calls && puts ? 0 : calls ? 1 : puts ? 2 : 3;
    const auto number = [](controls::TXPEdit* e) { return std::atof(e->text().toUtf8().constData()); };
    // The percentage becomes a ratio, so 150 is kept as 1.5. A value of -2 stands for a test that
    // is not ticked, here and in the two criteria below.
    c.VolumeRatio = XPCheckBox5->isChecked() ? static_cast<float>(number(XPEdit1) * 0.01) : -2;
    c.OpenInterestRatio = XPCheckBox6->isChecked() ? static_cast<float>(number(XPEdit2) * 0.01) : -2;
    c.AtmLevels =
        XPCheckBox7->isChecked() ? LeadingNumber(XPEdit3->text().toStdString(), INT32_MIN, INT32_MAX) : -2;
    c.ValueMode = XPRadioButton5->isChecked() ? 1 : XPRadioButton6->isChecked() ? 2 : 0;
    // Unlike the ratios above, this limit stays in percent: an entry of 5 is kept as 5.
    if (c.ValueMode == 2) c.PremiumLimit = static_cast<float>(number(XPEdit4));
}

void TOptionFilterForm::XPButton1Click() {
    const auto field = [](controls::TXPEdit* e) { return e->text().toUtf8().toStdString(); };
    // Written as a negated comparison so that NaN is refused as well as negative numbers. Text
    // without a number reads as 0 and passes.
    if (XPCheckBox5->isChecked() && !(std::atof(field(XPEdit1).c_str()) >= 0)) {
        Say(hwnd_, "成交量比较值输入错误！");
        return;
    }
    if (XPCheckBox6->isChecked() && !(std::atof(field(XPEdit2).c_str()) >= 0)) {
        Say(hwnd_, "持仓量比较值输入错误！");
        return;
    }
    // At least one level is required, so the field's initial 0 is refused once the box is ticked.
    if (XPCheckBox7->isChecked() && LeadingNumber(field(XPEdit3), INT32_MIN, INT32_MAX) <= 0) {
        Say(hwnd_, "平直期权上下档位数输入错误！");
        return;
    }
    const std::string blockName = plat::QStringToGbk(XPComboBox1->currentText());
    // The limit counts GBK bytes, not characters: seven Chinese characters take 14 bytes and pass,
    // eight take 16 and are refused.
    if (blockName.empty() || blockName.size() > 15) {
        Say(hwnd_, "板块名称过长或为空！");
        return;
    }
    ReadCriteria();
    Screen.Reset();
    Stage = 0;
    Batch = 0;
    WaitState = 0;
    plat::SetTimer(hwnd_, kTimer1, 10);
    timerOn_ = true;
    if (!Progress) Progress = new TQZProgressForm(this);
    Progress->Reset();
    // The message carries the current RequestId, so WndProc accepts it and begins with stage 0.
    // Being posted, it waits until the event loop of exec below picks it up.
    plat::PostMessage(hwnd_, WM_SORT_RESULT, kNoFile, RequestId);
    // Blocks here while the stages run; EndStage4, a time-out or a missing client ends it through
    // accept.
    Progress->exec();
    ++RequestId; // a reply that comes later is dropped
    StopWaiting();
    const int n = static_cast<int>(Screen.Results.size());
    const std::string shown = XPComboBox1->currentText().toUtf8().toStdString();
    char text[256];
    // Failure is tested first, whatever has been found so far. When the request did not fail and
    // the progress form is not complete, no message appears at all.
    if (WaitState == 2) {
        Say(hwnd_, "行情数据请求失败，筛选失败");
    } else if (Progress->Complete() && n >= 1) {
        if (WaitState == 3) {
            std::snprintf(text, sizeof(text), "筛选到%d个期权品种\r\n添加到%s失败！", n,
                          BlockNameWithWord(shown).c_str());
            Say(hwnd_, text);
        } else {
            std::snprintf(text, sizeof(text), "筛选到%d个期权品种\r\n并成功存储到%s", n,
                          BlockNameWithWord(shown).c_str());
            Say(hwnd_, text);
            // Only a stored result hides the dialog; after the other outcomes it stays open with
            // its settings for another try.
            hide();
        }
    } else if (Progress->Complete()) {
        // SaveResultBlock also returns false for an empty result, which sets WaitState to 3, but
        // the count test above leads here and no storage failure is reported.
        Say(hwnd_, "筛选到的期权个数为0！");
    }
    WaitState = 0;
}

void TOptionFilterForm::StopWaiting() {
    // The flag makes repeated calls harmless, which matters because a run can stop the timer both
    // in its last stage and again after exec returns.
    if (!timerOn_) return;
    plat::KillTimer(hwnd_, kTimer1);
    timerOn_ = false;
}

void TOptionFilterForm::Timer1Timer() {
    // Ticks count only while an answer is outstanding. SendRequest sets the count back to zero, so
    // the limit applies to each request and not to the whole run.
    if (WaitState != 1) return;
    if (++TimerTicks < kScreenTimeoutTicks) return;
    ++RequestId; // the reply, should it still come, is dropped
    WaitState = 2;
    StopWaiting();
    // Closes the progress form, which lets XPButton1Click continue and report the failure from
    // WaitState.
    if (Progress) Progress->accept();
}

void TOptionFilterForm::SetProgress(int position) {
    if (Progress) Progress->SetProgress(position);
}

void TOptionFilterForm::SendRequest(int dataCode, const std::vector<uint32_t>& list) {
    // Without an info client there is nobody to answer: the run ends as a failed request at once.
    if (!QueueClient) {
        WaitState = 2;
        StopWaiting();
        if (Progress) Progress->accept();
        return;
    }
    // The new number is set before sending, because the answer is matched against it in WndProc.
    ++RequestId;
    WaitState = 1;
    TimerTicks = 0;
    // Nothing to ask for, so the dialog answers itself with a message that names no file. The
    // stage then advances through WndProc as it would after a real answer.
    if (list.empty()) {
        plat::PostMessage(hwnd_, WM_SORT_RESULT, kNoFile, RequestId);
        return;
    }
    QueueClient->RequestData(static_cast<uint32_t>(RequestId), dataCode, static_cast<int>(list.size()),
                             list.data(), hwnd_, 2);
}

void TOptionFilterForm::RequestUnderlyingData(int dataCode) {
    // The list is built once, at the first batch; later batches are slices of that same list.
    if (Batch == 0) Screen.BuildUnderlyings(CheckedNames());
    SendRequest(dataCode, Screen.UnderlyingBatch(Batch));
}

void TOptionFilterForm::RequestCandidateData(int dataCode) {
    SendRequest(dataCode, Screen.CandidateBatch(Batch));
}

void TOptionFilterForm::ReadResultFile(int dataCode, plat::WParam file) {
    // The answer has arrived, so the timer stops counting until the next request goes out.
    WaitState = 0;
    // Numbers from kNoFile upwards name no file, as in the messages the dialog posts to itself.
    if (file >= kNoFile) return;
    const std::string path = SortResultPath(static_cast<uint32_t>(file));
    OptionScreen::ReadResultFile(path, dataCode);
    // Each answer file is read once and then deleted, so none pile up over the batches.
    std::remove(path.c_str());
}

plat::LResult TOptionFilterForm::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (msg == plat::WM_TIMER && wParam == kTimer1) {
        Timer1Timer();
        return 0;
    }
    if (msg != WM_SORT_RESULT) return plat::DefaultWindowProc(hwnd_, msg, wParam, lParam);
    // The timer and the end of a run both raise RequestId, so an answer still under way then no
    // longer matches and cannot advance a later run.
    if (static_cast<int32_t>(lParam) != RequestId) {
        // A reply of an earlier or abandoned request: its file goes unread.
        if (wParam < kNoFile) std::remove(SortResultPath(static_cast<uint32_t>(wParam)).c_str());
        return 0;
    }
    // Used only to scale the progress bar. The added 1 keeps the divisor above zero for an empty
    // list. A list of exactly kScreenBatch entries counts as 2, so stage 1 shows 125 after its
    // single batch until EndStage1 sets 250.
    const auto batches = [](int count) { return count / kScreenBatch + 1; };
    const int underlyings = static_cast<int>(Screen.Underlyings.size());
    switch (Stage) {
    case 0: {
        SetProgress(0);
        Stage = 1;
        Batch = 0;
        const ScreenCriteria& c = Screen.Criteria;
        // Data for the underlyings is fetched only when the at-the-money levels or the
        // in-the-money choice are in use; otherwise the run goes straight on to the candidates.
        if (ScreenCriteria::On(static_cast<float>(c.AtmLevels)) || c.ValueMode == 1)
            RequestUnderlyingData(10);
        else
            EndStage1();
        break;
    }
    case 1:
        ReadResultFile(10, wParam);
        ++Batch;
        SetProgress(Batch * 250 / batches(underlyings));
        // Batch now counts the answers taken in. With twice kScreenBatch entries the second answer
        // makes both sides equal, and the stage ends without asking for an empty batch.
        if (Batch * kScreenBatch < underlyings)
            RequestUnderlyingData(10);
        else
            EndStage1();
        break;
    case 2:
        // Only a run with a premium limit receives answers in this stage; other runs pass it by
        // inside EndStage1.
        ReadResultFile(10, wParam);
        ++Batch;
        SetProgress(Batch * 500 / batches(Screen.CandidateCount));
        if (Batch * kScreenBatch < Screen.CandidateCount)
            RequestCandidateData(10);
        else
            EndStage2();
        break;
    case 3:
        SetProgress(600);
        // The data code must be the one EndStage2 asked for, as the file is read according to it.
        // The same pairing holds for 59 between EndStage3 and stage 4.
        ReadResultFile(7, wParam);
        ++Batch;
        SetProgress(Batch * 750 / batches(Screen.CandidateCount));
        if (Batch * kScreenBatch < Screen.CandidateCount)
            RequestCandidateData(7);
        else
            EndStage3();
        break;
    case 4:
        ReadResultFile(59, wParam);
        ++Batch;
        SetProgress(Batch * 1000 / batches(Screen.CandidateCount));
        if (Batch * kScreenBatch < Screen.CandidateCount)
            RequestCandidateData(59);
        else
            EndStage4();
        break;
    default:
        break;
    }
    return 0;
}

void TOptionFilterForm::EndStage1() {
    SetProgress(250);
    // Candidates are chosen only now, after the answers for the underlyings, if any were
    // requested, have been read.
    Screen.BuildCandidates(CheckedNames());
    Stage = 2;
    // Batch restarts at zero for each stage, since it selects the slice of the list to request.
    Batch = 0;
    if (Screen.Criteria.ValueMode == 2 && Screen.CandidateCount > 0)
        RequestCandidateData(10);
    else
        EndStage2();
}

void TOptionFilterForm::EndStage2() {
    SetProgress(500);
    Stage = 3;
    Batch = 0;
    // With no candidates left there is nothing to ask for, so the stage is passed over even when
    // the volume test is on.
    if (ScreenCriteria::On(Screen.Criteria.VolumeRatio) && Screen.CandidateCount > 0)
        RequestCandidateData(7);
    else
        EndStage3();
}

void TOptionFilterForm::EndStage3() {
    SetProgress(750);
    Stage = 4;
    Batch = 0;
    if (ScreenCriteria::On(Screen.Criteria.OpenInterestRatio) && Screen.CandidateCount > 0)
        RequestCandidateData(59);
    else
        EndStage4();
}

void TOptionFilterForm::EndStage4() {
    // Volume and open interest arrive in stages 3 and 4, so these tests can run only at the very
    // end.
    Screen.ApplyActivityTests();
    // Set after the last answer was handled, since ReadResultFile puts WaitState back to 0;
    // XPButton1Click reads it once the progress form closes.
    if (!SaveResultBlock()) WaitState = 3;
    SetProgress(1000);
    StopWaiting();
    if (Progress) Progress->accept();
}

bool TOptionFilterForm::SaveResultBlock() {
    if (Screen.Results.empty()) return false;
    const std::string name = plat::QStringToGbk(XPComboBox1->currentText());
    // -1 asks for a new block; an id from the list means the named block already exists.
    int existing = -1;
    // The match is exact and case-sensitive, so a name that differs only in case is treated as
    // new.
    const int item =
        XPComboBox1->findText(XPComboBox1->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) existing = XPComboBox1->itemData(item).toInt();
    int blockId = -1;
    const bool stored = Screen.SaveResultBlock(existing, name, &blockId);
    FrameQueries& q = GetFrameQueries();
    // A new block may have been created even though storing into it failed, so the menu is rebuilt
    // before the failure is returned.
    if (existing < 0 && blockId >= 0 && q.buildUserBlockMenu) q.buildUserBlockMenu();
    if (!stored) return false;
    if (q.buildUserBlockMenu) q.buildUserBlockMenu();
    // Views are told last, after the block is stored and the menu rebuilt, and get the id of the
    // block that changed.
    if (q.notifyAllViews) q.notifyAllViews(NOTIFY_BLOCK_CHANGED, STKPTR(), blockId, 0);
    return true;
}
