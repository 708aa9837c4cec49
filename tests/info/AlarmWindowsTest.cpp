// The alarm list, the condition dialog and the triggered-alarm window, driven with synthetic input.
#include "AlarmFixture.h"
#include "ModalPoll.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xppriceedit.h"
#include "controls/Xpstringgrid.h"
#include "info/AlarmUi.h"
#include "info/Alarmform.h"
#include "info/Alarmodi.h"
#include "info/Alarmwindow.h"
#include "platform/MessageBox.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstring>

namespace {

class AlarmWindows : public AlarmFixture {
protected:
    void SetUp() override {
        AlarmFixture::SetUp();
        alarm_ = Make();
        g_Alarm = alarm_.get();
        AttachAlarmWindows(g_Alarm);
        plat::SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes_.push_back(text);
            return answer_;
        });
        GetAlarmUiHooks() = AlarmUiHooks();
        GetAlarmUiHooks().updateSubscription = [this] { ++subscriptionUpdates_; };
    }
    void TearDown() override {
        DestroyAlarmWindows();
        plat::SetMessageBoxHook({});
        GetAlarmUiHooks() = AlarmUiHooks();
        g_Alarm = nullptr;
        alarm_.reset();
        AlarmFixture::TearDown();
    }

    static AlarmData Limits(const char* code, float up, float low = NAN) {
        AlarmData a;
        a.security = Stock(code);
        a.upperPrice = up;
        a.lowerPrice = low;
        return a;
    }
    static void Save(QWidget* w, const char* name) {
        w->grab().save(QString::fromStdString(std::string(XEMO_SHOT_DIR) + "/" + name + ".png"));
    }
    // Runs fn on the modal dialog of type T as soon as it shows.
    template <class T> void OnModal(std::function<void(T*)> fn) { ModalPoll<T>(std::move(fn), 400, nullptr).Start(); }
    // Types a limit into the dialog's i-th edit after ticking its box.
    static void SetLimit(TModifyAlert* d, int i, const char* text) {
        if (!d->CheckBox[i]->isChecked()) QTest::mouseClick(d->CheckBox[i], Qt::LeftButton);
        d->Edit[i]->clear();
        QTest::keyClicks(d->Edit[i], QString::fromUtf8(text));
    }
    void Trigger(const char* code, uint32_t last) {
        STKQUOTE q{};
        q.last = last;
        alarm_->CheckQuote(Stock(code), &q);
    }

    std::unique_ptr<TAlarm> alarm_;
    std::vector<std::string> boxes_;
    int answer_ = plat::IDNO;
    int subscriptionUpdates_ = 0;
};

TEST_F(AlarmWindows, TheListShowsEveryAlarmWithItsLimitsAndStateAndOneEmptyRowWithout) {
    ShowAlarmList(nullptr);
    TAlartfm* form = g_AlarmForm;
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->BaseGrid->RowCount(), 2);
    EXPECT_EQ(form->BaseGrid->Cells(7, 1), QString());
    EXPECT_EQ(form->BaseGrid->Cells(6, 0), QStringLiteral("持仓（金额）上限"));

    AlarmData a = Limits("AU2512", 950.5f, 900);
    a.totalVolume = 1200;
    alarm_->AddAlarm(a);
    alarm_->AddAlarm(Limits("CU2509", 3500));
    Trigger("CU2509", 3600); // the visible list is refreshed by the trigger
    ASSERT_EQ(form->BaseGrid->RowCount(), 3);
    EXPECT_EQ(form->BaseGrid->Cells(0, 1), QStringLiteral("AU2512"));
    EXPECT_EQ(form->BaseGrid->Cells(2, 1), QStringLiteral("950.50"));
    EXPECT_EQ(form->BaseGrid->Cells(3, 1), QStringLiteral("900.00"));
    EXPECT_EQ(form->BaseGrid->Cells(4, 1), QString());
    EXPECT_EQ(form->BaseGrid->Cells(5, 1), QStringLiteral("1200"));
    EXPECT_EQ(form->BaseGrid->Cells(7, 1), QStringLiteral(" "));
    EXPECT_EQ(form->BaseGrid->Cells(7, 2), QStringLiteral("  "));
    form->resize(form->width(), 200);
    QApplication::processEvents();
    const QImage shot = form->grab().toImage();
    Save(form, "alarm_list");
    // The state pictures: a green lamp for the armed row, a red one for the fired row.
    auto lamp = [&](int row) {
        const plat::Rect r = form->BaseGrid->CellRect(7, row);
        const QPoint at = form->BaseGrid->mapTo(form, QPoint(r.left + 5 + 5, r.top + 1 + 5));
        return shot.pixelColor(at * shot.devicePixelRatio());
    };
    EXPECT_GT(lamp(1).green(), 120);
    EXPECT_LT(lamp(1).red(), 60);
    EXPECT_GT(lamp(2).red(), 180);
    EXPECT_LT(lamp(2).green(), 60);
}

TEST_F(AlarmWindows, EditingMovesTheAlarmToTheEndCancelKeepsItsStateOkArmsIt) {
    alarm_->AddAlarm(Limits("CU2509", 3500));
    alarm_->AddAlarm(Limits("AU2512", 950));
    Trigger("CU2509", 3600);
    ShowAlarmList(nullptr);
    TAlartfm* form = g_AlarmForm;

    form->BaseGrid->FocusCell(0, 1);
    OnModal<TModifyAlert>([](TModifyAlert* d) {
        EXPECT_EQ(d->Label5->text(), QStringLiteral("CU2509(CU2509)"));
        EXPECT_TRUE(d->CheckBox[0]->isChecked());
        EXPECT_FALSE(d->Edit[1]->isEnabled());
        QTest::mouseClick(d->Button2, Qt::LeftButton); // 取消
    });
    form->BModifyClick();
    ASSERT_EQ(alarm_->Count(), 2);
    EXPECT_EQ(alarm_->At(1).security.index, Stock("CU2509").index);
    EXPECT_EQ(alarm_->At(1).flags, ALARM_PRICE_ABOVE); // cancelled: still fired
    EXPECT_EQ(form->BaseGrid->Row(), 2);

    OnModal<TModifyAlert>([&](TModifyAlert* d) {
        SetLimit(d, 0, "3700");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    form->BModifyClick();
    EXPECT_EQ(alarm_->At(1).flags, 0u);
    EXPECT_EQ(alarm_->At(1).upperPrice, 3700.0f);
    EXPECT_EQ(form->BaseGrid->Cells(7, 2), QStringLiteral(" "));
}

TEST_F(AlarmWindows, TheConditionDialogRefusesNoLimitDropsClearedOnesAndFallsBackToTheDefaultSound) {
    AlarmData a = Limits("CU2509", 3500, 3000);
    TModifyAlert d(nullptr, a);
    d.Label5->setText(AlarmTitle(a.security));
    d.show();
    EXPECT_TRUE(d.Edit[0]->isEnabled());
    EXPECT_EQ(d.Edit[0]->text(), QStringLiteral("3500"));
    Save(&d, "alarm_condition");

    // Clearing both boxes empties their edits: nothing left, OK refused.
    QTest::mouseClick(d.CheckBox[0], Qt::LeftButton);
    QTest::mouseClick(d.CheckBox[1], Qt::LeftButton);
    EXPECT_TRUE(d.Edit[0]->text().isEmpty());
    EXPECT_FALSE(d.Edit[0]->isEnabled());
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "必须设定至少一项报警条件。  ");

    // Text that is no number is named, not silently dropped.
    SetLimit(&d, 2, "12x");
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(d.result(), 0);
    EXPECT_NE(boxes_.back().find("现手上限"), std::string::npos);

    // A missing sound file answered with No: saved with the default sound.
    SetLimit(&d, 2, "  50 ");
    QTest::keyClicks(d.XPEdit1, QStringLiteral(".\\nowhere.wav"));
    answer_ = plat::IDNO;
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_NE(boxes_.back().find("不存在或路径太深"), std::string::npos);
    EXPECT_TRUE(std::isnan(d.alarm.upperPrice));
    EXPECT_TRUE(std::isnan(d.alarm.lowerPrice));
    EXPECT_EQ(d.alarm.tradeVolume, 50.0f);
    EXPECT_STREQ(d.alarm.soundFile, "");
}

// The play button with no sound file named plays the file the triggered alarms play by default, the
// same name on a file system that tells capitals apart.
TEST_F(AlarmWindows, ThePlayButtonWithoutAFilePlaysTheAlarmsDefaultSound) {
    AlarmData a = Limits("CU2509", 3500, 3000);
    TModifyAlert d(nullptr, a);
    d.show();
    std::vector<std::string> played;
    const auto keep = TModifyAlert::playSound;
    TModifyAlert::playSound = [&](const std::string& path) { played.push_back(path); };
    QTest::mouseClick(d.XPButton2, Qt::LeftButton);
    TModifyAlert::playSound = keep;
    EXPECT_EQ(played, std::vector<std::string>{TAlarm::kDefaultSound});
}

// The two price limits are price boxes: typed text keeps only a price's characters, and text that is no
// finite number (set by pasting) or an upper limit below the lower one is refused with a message.
TEST_F(AlarmWindows, ThePriceLimitsTakeOnlyPricesAndTheUpperMayNotBeBelowTheLower) {
    AlarmData a = Limits("AU2512", NAN);
    TModifyAlert d(nullptr, a);
    d.show();
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(dynamic_cast<controls::TXPPriceEdit*>(d.Edit[i]), nullptr) << i;
    EXPECT_EQ(dynamic_cast<controls::TXPPriceEdit*>(d.Edit[2]), nullptr) << "a volume is no price";
    SetLimit(&d, 0, "8a2,0 00.5.");
    EXPECT_EQ(d.Edit[0]->text(), QStringLiteral("82000.5"));
    struct Case {
        const char* upper;
        const char* lower;
        const char* message; // empty: accepted
    } cases[] = {
        {"82000", "82400", "价格上限不能低于价格下限。  "},
        {"inf", "", "“价格上限”不是有效的数字。  "},
        {"12abc", "", "“价格上限”不是有效的数字。  "},
        {"", "nan", "“价格下限”不是有效的数字。  "},
        {"1e3", "", "“价格上限”不是有效的数字。  "},
        {"82400", "82400", ""},
        {"-5", "-10", ""},
        {" 82400.5 ", "82000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.upper) + " / " + c.lower);
        TModifyAlert dlg(nullptr, a);
        dlg.show();
        for (int i = 0; i < 2; ++i) {
            const char* text = i == 0 ? c.upper : c.lower;
            if (!*text) continue;
            QTest::mouseClick(dlg.CheckBox[i], Qt::LeftButton);
            dlg.Edit[i]->setText(QString::fromUtf8(text)); // as pasted: the filter sees typing only
        }
        boxes_.clear();
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        if (*c.message) {
            EXPECT_EQ(dlg.result(), 0);
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0], c.message);
        } else {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_TRUE(boxes_.empty());
            if (*c.upper) {
                EXPECT_EQ(dlg.alarm.upperPrice, std::stof(c.upper));
            }
        }
    }
}

// The volume and position limits are kept as floats: a number past what a float holds ("1e39", which
// would be kept as infinity and never fire), or any text that is no number in digits, is refused with a
// message naming the box.
TEST_F(AlarmWindows, TheVolumeLimitsRefuseWhatAFloatCannotHold) {
    AlarmData a = Limits("AU2512", NAN);
    struct Case {
        int box;
        const char* text;
        const char* message; // empty: accepted
    } cases[] = {
        {3, "1e39", "“成交量上限”不是有效的数字。  "},
        {2, "inf", "“现手上限”不是有效的数字。  "},
        {4, "-1e39", "“持仓（金额）上限”不是有效的数字。  "},
        {3, "1e3", "“成交量上限”不是有效的数字。  "},
        {3, "5000", ""},
        {4, "123456.5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TModifyAlert dlg(nullptr, a);
        dlg.show();
        QTest::mouseClick(dlg.CheckBox[c.box], Qt::LeftButton);
        dlg.Edit[c.box]->setText(QString::fromUtf8(c.text));
        boxes_.clear();
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        if (*c.message) {
            EXPECT_EQ(dlg.result(), 0);
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0], c.message);
        } else {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_TRUE(boxes_.empty());
        }
    }
}

TEST_F(AlarmWindows, TheTriggeredWindowListsNewestFirstWithTheFirstReasonAndFollowsModalDialogs) {
    GetAlarmUiHooks().showAlarmsLater = [] { ShowTriggeredAlarms(); };
    STKPTR shown;
    GetAlarmUiHooks().showTrend = [&](const STKPTR& s) { shown = s; };
    alarm_->AddAlarm(Limits("CU2509", 3500, 3600)); // both price limits met at 3550
    alarm_->AddAlarm(Limits("AU2512", NAN, 1000));
    alarm_->AddAlarm(Limits("SPOT1", 100));
    Trigger("CU2509", 3550);
    ASSERT_TRUE(g_AlarmWin && g_AlarmWin->isVisible()); // pop-up switch on: shown
    EXPECT_EQ(subscriptionUpdates_, 1);
    MarketTable.markets[0]->quotes[Stock("AU2512").index].last = 99000;
    Trigger("AU2512", 99000);
    TAlarmWin* w = g_AlarmWin;
    ASSERT_EQ(w->AlarmGrid->RowCount(), 3);
    EXPECT_EQ(w->AlarmGrid->Cells(0, 1), QStringLiteral("AU2512"));
    EXPECT_EQ(w->AlarmGrid->Cells(3, 1), QStringLiteral("低于价格下限"));
    EXPECT_EQ(w->AlarmGrid->Cells(2, 1), QStringLiteral("990.00"));
    EXPECT_EQ(w->AlarmGrid->Cells(3, 2), QStringLiteral("超过价格上限"));
    EXPECT_EQ(w->AlarmGrid->Cells(1, 2).size(), 16);
    Save(w, "alarm_triggered");

    {
        // A dialog is up: no chart opens under it.
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        w->hide();
        w->show();
        EXPECT_FALSE(w->XPButton1->isEnabled());
        w->XPButton1Click();
        EXPECT_FALSE(shown.IsValid());
    }
    w->hide();
    w->show();
    EXPECT_TRUE(w->XPButton1->isEnabled());
    w->AlarmGrid->FocusCell(0, 2);
    QTest::mouseClick(w->XPButton1, Qt::LeftButton);
    EXPECT_EQ(shown.index, Stock("CU2509").index);
    EXPECT_FALSE(w->isVisible());

    // Hidden window, pop-ups off: a trigger only rebuilds the subscription.
    alarm_->popupOn = false;
    const int before = subscriptionUpdates_;
    Trigger("SPOT1", 200);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(subscriptionUpdates_, before + 1);
}

TEST_F(AlarmWindows, RemovingAsksFirstAndAFullListRefusesToAdd) {
    alarm_->AddAlarm(Limits("CU2509", 3500));
    ShowAlarmList(nullptr);
    TAlartfm* form = g_AlarmForm;
    form->BaseGrid->FocusCell(0, 1);
    answer_ = plat::IDNO;
    QTest::mouseClick(form->BEraise, Qt::LeftButton);
    EXPECT_EQ(alarm_->Count(), 1);
    EXPECT_EQ(boxes_.back(), "删除 CU2509 ？  ");
    answer_ = plat::IDYES;
    QTest::mouseClick(form->BEraise, Qt::LeftButton);
    EXPECT_EQ(alarm_->Count(), 0);
    EXPECT_EQ(subscriptionUpdates_, 1);

    for (int i = 0; i < TAlarm::kMaxAlarms; ++i)
        alarm_->AddAlarm(Limits("CU2509", float(i)));
    bool picked = false;
    GetAlarmUiHooks().chooseSecurity = [&](QWidget*, STKPTR*) { return picked = true; };
    QTest::mouseClick(form->BAdd, Qt::LeftButton);
    EXPECT_FALSE(picked);
    EXPECT_EQ(boxes_.back(), "报警项目个数已达到上限，无法添加。  ");
    QTest::mouseClick(form->BRemoveAll, Qt::LeftButton);
    EXPECT_EQ(alarm_->Count(), 0);
    EXPECT_EQ(form->BaseGrid->RowCount(), 2);
}

} // namespace
