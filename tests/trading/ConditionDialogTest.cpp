// The condition-order dialog as the user works it: the price words that drop under the price field, the
// quantity picker under the quantity field, a price text that is neither number nor word replaced when
// the field is left, the mouse over the form closing what is open, and the help link, which hands only a
// web address of the help site to the browser.
#include "TradeFixture.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

void Pump() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A click as the window system delivers it (so the focus follows it).
void Click(QWidget* w, QPoint at = QPoint(3, 3)) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    Pump();
}

void MoveOver(QWidget* w) {
    const QPoint at(w->width() - 2, w->height() - 2);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    Pump();
}

void Shot(QWidget* w, const char* name) {
#ifdef XEMO_TRADING_SHOTS
    QDir().mkpath(XEMO_TRADING_SHOTS);
    w->grab().save(QString(XEMO_TRADING_SHOTS) + "/" + name + ".png");
#else
    (void)w;
    (void)name;
#endif
}

// Receives the addresses the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<std::string> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

class ConditionDialog : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}});
        cu_ = FindContract(codes_[0].c_str());
        ConditionOrders().Clear();
        dlg_ = std::make_unique<TSetConditionOrderDlg>(nullptr);
        dlg_->SetNewOrder(cu_, 0, 0, "对手价", 1);
        dlg_->show();
        dlg_->activateWindow();
        Pump();
        if (!dlg_->Advanced()) Click(Find<QPushButton>("XPButton3"));
    }
    void TearDown() override {
        dlg_.reset();
        plat::IniWriteString("Option", "TradeHelpWeb", "", "..\\cfg\\Trading.ini");
        ConditionOrders().Clear();
        TradeClient::TearDown();
    }
    template <class T> T* Find(const char* name) {
        T* w = dlg_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Leaves a field: the focus goes to the trigger-price field.
    void Leave() {
        Find<QLineEdit>("XPPriceEdit2")->setFocus();
        Pump();
    }
    std::vector<std::string> codes_;
    CContractInfo* cu_ = nullptr;
    std::unique_ptr<TSetConditionOrderDlg> dlg_;
};

TEST_F(ConditionDialog, PriceWordsDropUnderThePriceFieldAndTheChoiceFillsIt) {
    auto* price = Find<QLineEdit>("XPPriceEdit1");
    auto* words = Find<QListWidget>("XPListBox1");
    ASSERT_TRUE(price && words);
    EXPECT_FALSE(words->isVisible());
    Click(price);
    ASSERT_TRUE(words->isVisible());
    EXPECT_EQ(words->pos(), price->mapTo(dlg_.get(), QPoint(0, price->height())));
    Shot(dlg_.get(), "condition_dialog_price_words");
    // The choices by row: 挂单价, 涨停价, 跌停价, and 对手价 for the first.
    const char* chosen[4] = {"对手价", "挂单价", "涨停价", "跌停价"};
    for (int row : {2, 1, 3, 0}) {
        Click(price);
        ASSERT_TRUE(words->isVisible());
        QListWidgetItem* it = words->item(row);
        Click(words->viewport(), words->visualItemRect(it).center());
        EXPECT_EQ(price->text().toStdString(), chosen[row]);
        EXPECT_FALSE(words->isVisible());
        // The automatic cancel is offered for the opposite and the queue price only.
        EXPECT_EQ(Find<QCheckBox>("XPCheckBox8")->isVisible(), row < 2) << row;
    }
    // Typing hides the list; a fixed price stays.
    Click(price);
    price->setText("3500");
    EXPECT_FALSE(words->isVisible());
    Leave();
    EXPECT_EQ(price->text(), QStringLiteral("3500"));
}

// The contract box in two stages: its drop-down lists the product groups, a group picked lists its
// contracts and opens the list again, and a contract picked is the order's.
TEST_F(ConditionDialog, TheContractBoxListsTheGroupsThenTheGroupsContracts) {
    MakeTable({{"cu", "SHFE"}, {"rb", "SHFE"}, {"m", "DCE"}});
    BuildContractNames();
    ASSERT_GT(ContractNames.GetCount(), 1);
    auto* box = Find<QComboBox>("XPComboBox4");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->maxVisibleItems(), 36);
    box->showPopup();
    Pump();
    ASSERT_EQ(box->count(), ContractNames.GetCount());
    const ContractNameList& group = ContractNames.GetData()[0];
    EXPECT_EQ(box->itemText(0).toStdString(), plat::GbkToUtf8(std::string(group.Name, strnlen(group.Name, 32))));
    box->setCurrentIndex(0);
    emit box->activated(0);
    Pump();
    ASSERT_EQ(box->count(), group.Last - group.First + 1);
    EXPECT_EQ(box->itemText(0).toStdString(), ContractTable.entries[group.First].Contract);
    EXPECT_TRUE(box->view()->isVisible()); // opened again for the contract
    box->setCurrentIndex(0);
    emit box->activated(0);
    box->hidePopup();
    Pump();
    EXPECT_EQ(box->currentText().toStdString(), ContractTable.entries[group.First].Contract);
    EXPECT_NE(QString::fromStdString(Find<QLabel>("Label2")->text().toStdString()).indexOf(box->currentText()), -1);
}

TEST_F(ConditionDialog, APriceThatIsNoNumberNorWordBecomesTheDefaultWordWhenLeft) {
    auto* price = Find<QLineEdit>("XPPriceEdit1");
    for (const auto& [defaultPrice, word] : {std::pair{0, "对手价"}, std::pair{1, "挂单价"}}) {
        TradeSettings.DefaultPrice = defaultPrice;
        price->setFocus();
        price->setText(QStringLiteral("abc"));
        Leave();
        EXPECT_EQ(price->text().toStdString(), word);
        price->setFocus();
        price->setText(QStringLiteral("0"));
        Leave();
        EXPECT_EQ(price->text().toStdString(), word);
    }
}

TEST_F(ConditionDialog, TheQuantityPickerWritesItsNumberAndTheMouseOverTheFormClosesIt) {
    auto* volume = Find<QLineEdit>("XPEdit3");
    auto* picker = Find<QWidget>("PanelVolumePicker1");
    ASSERT_TRUE(volume && picker);
    EXPECT_FALSE(picker->isVisible());
    const int lots[9] = {1, 2, 3, 4, 5, 10, 15, 20, 50};
    for (int i = 0; i < 9; ++i) {
        Click(volume);
        ASSERT_TRUE(picker->isVisible());
        // Under the field, wholly inside the form (moved left where the field is too near its right edge).
        EXPECT_EQ(picker->pos().y(), volume->mapTo(dlg_.get(), QPoint(0, volume->height())).y());
        EXPECT_TRUE(dlg_->rect().contains(picker->geometry())) << picker->x() << "+" << picker->width();
        if (i == 6) Shot(dlg_.get(), "condition_dialog_quantity_picker");
        char name[32];
        std::snprintf(name, sizeof(name), "XPButtonVolumePicker%02d", i + 1);
        auto* b = Find<QPushButton>(name);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text().toInt(), lots[i]);
        Click(b);
        EXPECT_EQ(volume->text().toInt(), lots[i]);
        EXPECT_FALSE(picker->isVisible());
    }
    // The summary line follows the quantity.
    Click(Find<QPushButton>("XPButton3"));
    EXPECT_NE(Find<QLabel>("Label2")->text().toStdString().find("数量 50"), std::string::npos);
    Click(Find<QPushButton>("XPButton3"));
    // Leaving the field elsewhere closes the picker, as does the mouse over the order section or the form.
    Click(volume);
    EXPECT_TRUE(picker->isVisible());
    Leave();
    EXPECT_FALSE(picker->isVisible());
    Click(volume);
    MoveOver(Find<QWidget>("Panel3"));
    EXPECT_FALSE(picker->isVisible());
    Click(Find<QLineEdit>("XPPriceEdit1"));
    EXPECT_TRUE(Find<QListWidget>("XPListBox1")->isVisible());
    MoveOver(dlg_.get());
    EXPECT_FALSE(Find<QListWidget>("XPListBox1")->isVisible());
}

void Wheel(QWidget* w, int delta) {
    const QPoint at(w->width() / 2, w->height() / 2);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    Pump();
}

// The wheel anywhere over the dialog steps the price field that has the focus, as its arrows do: up from
// the ask 1, down from the bid 1, the trailing distance from one tick; with the focus elsewhere the price
// fields stay as they are.
TEST_F(ConditionDialog, TheWheelStepsThePriceFieldThatHasTheFocus) {
    STKQUOTE* q = cu_->Security.GetQuote();
    const uint32_t div = cu_->Security.GetInfo()->divisor;
    q->bid[0].price = 3499 * div;
    q->ask[0].price = 3501 * div;
    auto value = [](QLineEdit* e) { return e->text().toDouble(); };
    struct Case {
        const char* field;
        const char* wheelOver; // null: the field itself
        const char* start;
        int delta;
        double expected;
    };
    const Case cases[] = {
        {"XPPriceEdit3", nullptr, "", 120, 3501},       {"XPPriceEdit3", nullptr, "3501", -120, 3500},
        {"XPPriceEdit2", nullptr, "", -120, 3499},      {"XPPriceEdit4", nullptr, "", 120, 1},
        {"XPPriceEdit1", nullptr, "3500", 120, 3501},   {"XPPriceEdit5", "XPComboBox3", "3600", -120, 3599},
        {"XPPriceEdit1", "Label46", "3500", -240, 3499},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.delta));
        auto* field = Find<QLineEdit>(c.field);
        field->setText(QString::fromLatin1(c.start));
        field->setFocus();
        Pump();
        ASSERT_TRUE(field->hasFocus());
        Wheel(c.wheelOver ? Find<QWidget>(c.wheelOver) : field, c.delta);
        EXPECT_DOUBLE_EQ(value(field), c.expected);
    }
    // The focus in the quantity: the wheel is the quantity's own, the prices stay.
    auto* stop = Find<QLineEdit>("XPPriceEdit3");
    stop->setText("3500");
    auto* volume = Find<QLineEdit>("XPEdit3");
    volume->setFocus();
    Pump();
    Wheel(stop, 120);
    EXPECT_EQ(stop->text(), QStringLiteral("3500"));
}

// The tick count, the quantity and the cancel seconds have their arrows, which stay within 1-6, 1-9999 and
// 1-32767; typing takes digits only, as many as typed, and OK takes the number limited to the range (a
// number past the top is not refused key by key, so 12000 is 9999, not 1200).
TEST_F(ConditionDialog, TheCountsHaveArrowsAndOkLimitsWhatWasTyped) {
    struct Case {
        const char* edit;
        const char* updown;
        int top;
    };
    const Case cases[] = {
        {"XPEdit2", "XPUpDown2", 6}, {"XPEdit3", "XPUpDown3", 9999}, {"XPEdit14", "XPUpDown14", 32767}};
    // The seconds count while 如果 is ticked.
    auto* cancel = Find<QCheckBox>("XPCheckBox8");
    if (!cancel->isChecked()) cancel->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        auto* arrows = Find<QWidget>(c.updown);
        auto* edit = Find<QLineEdit>(c.edit);
        ASSERT_TRUE(arrows && edit);
        EXPECT_TRUE(arrows->isVisible());
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(edit->isEnabled());
        // Letters and signs are not taken; a number above the top stands as typed.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "x-" + QString::number(c.top) + "9a");
        Pump();
        EXPECT_EQ(edit->text(), QString::number(c.top) + "9");
        // The arrows step within the range, from the number shown.
        QTest::keyClick(edit, Qt::Key_Up);
        EXPECT_EQ(edit->text().toInt(), c.top);
        QTest::keyClick(edit, Qt::Key_Down);
        EXPECT_EQ(edit->text().toInt(), c.top - 1);
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(c.top) + "9");
    }
    boxes_.clear();
    Find<QLineEdit>("XPPriceEdit2")->setText("3000");
    Click(Find<QPushButton>("XPButton1"));
    ASSERT_EQ(ConditionOrders().GetCount(), 1) << (boxes_.empty() ? "" : boxes_[0]);
    const ConditionOrder& o = ConditionOrders().GetData()[0];
    EXPECT_EQ(o.ConsecutiveTicks, 6);
    EXPECT_EQ(o.Volume, 9999);
    EXPECT_EQ(o.CancelAfter, 32767);
    EXPECT_EQ(Find<QLineEdit>("XPEdit3")->text(), QStringLiteral("9999"));
    Shot(dlg_.get(), "condition_dialog_counts");
}

// Each opening shows the ticks of the automatic cancel that its own order gives, never those the user left
// in the last dialog: for a new order ticked exactly when the cancel group shows (advanced, 对手价 or
// 挂单价, with 并重新下单 ticked and 5 seconds); for an edited order its own cancel seconds and re-order.
TEST_F(ConditionDialog, EachOpeningShowsTheCancelTicksOfItsOwnOrder) {
    // The user unticks both in the first dialog and leaves 9 seconds.
    Find<QCheckBox>("XPCheckBox8")->setChecked(false);
    Find<QCheckBox>("XPCheckBox3")->setChecked(false);
    Find<QLineEdit>("XPEdit14")->setText("9");
    ConditionOrder edited = ConditionRecord(*cu_, COND_PRICE_ABOVE, 3500, '0', '0', 2);
    edited.CancelAfter = 7;
    edited.ReOrder = 0;
    ConditionOrders().Add(edited);
    struct Case {
        const char* what;
        bool advanced;
        const char* price; // null: the edited order
        bool cancelShown, cancel, reorder;
        const char* seconds;
    } cases[] = {{"new 对手价, advanced", true, "对手价", true, true, true, "5"},
                 {"new 挂单价, advanced", true, "挂单价", true, true, true, "5"},
                 {"new fixed price, advanced", true, "3500", false, false, true, "5"},
                 {"new 对手价, simple", false, "对手价", false, false, true, "5"},
                 {"the edited order", true, nullptr, true, true, false, "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::IniWriteInt("UI", "SetCO", c.advanced ? 1 : 0, AccountConsignIni());
        dlg_ = std::make_unique<TSetConditionOrderDlg>(nullptr);
        if (c.price)
            dlg_->SetNewOrder(cu_, 0, 0, c.price, 1);
        else
            dlg_->SetOrder(cu_, 0);
        dlg_->show();
        Pump();
        EXPECT_EQ(dlg_->Advanced(), c.advanced);
        auto* cancel = Find<QCheckBox>("XPCheckBox8");
        EXPECT_EQ(cancel->isVisible(), c.cancelShown);
        EXPECT_EQ(cancel->isChecked(), c.cancel);
        EXPECT_EQ(Find<QCheckBox>("XPCheckBox3")->isChecked(), c.reorder);
        EXPECT_EQ(Find<QLineEdit>("XPEdit14")->text().toStdString(), c.seconds);
        // What the user changes here does not reach the next opening.
        cancel->setChecked(!cancel->isChecked());
        Find<QLineEdit>("XPEdit14")->setText("11");
    }
}

TEST_F(ConditionDialog, HelpOpensOnlyTheHelpSitesPage) {
    UrlCatcher urls;
    auto* help = Find<QLabel>("Label46");
    ASSERT_TRUE(help);
    EXPECT_EQ(help->text().contains(QStringLiteral("查看帮助")), true);
    struct Case {
        const char* site;
        const char* opened; // null: nothing opened, the box says so
    } cases[] = {{"https://help.example.com/", "https://help.example.com/helponline5/bsj/help_5-1.html"},
                 {"http://help.example.com", "http://help.example.com/helponline5/bsj/help_5-1.html"},
                 {"file:///etc", nullptr},
                 {"", nullptr}};
    for (const Case& c : cases) {
        urls.opened.clear();
        boxes_.clear();
        plat::IniWriteString("Option", "TradeHelpWeb", c.site, "..\\cfg\\Trading.ini");
        Click(help, help->rect().center());
        if (c.opened) {
            ASSERT_EQ(urls.opened.size(), 1u) << c.site;
            EXPECT_EQ(urls.opened[0], c.opened);
            EXPECT_TRUE(boxes_.empty());
        } else {
            EXPECT_TRUE(urls.opened.empty()) << c.site;
            ASSERT_EQ(boxes_.size(), 1u) << c.site;
            EXPECT_EQ(boxes_[0], "错误|无法启动浏览器。  ");
        }
    }
}


// The form's height by mode and by the triggers the installation offers (交易所开盘时, 时间到达), with every
// control inside it; a dialog opened for each case as the user opens it.
TEST_F(ConditionDialog, TheFormsHeightFollowsTheModeAndTheOfferedTriggers) {
    struct Case {
        int atOpen, atTime;
        int advancedHeight, simpleHeight;
    } cases[] = {{0, 0, 423, 309}, {1, 0, 448, 334}, {0, 1, 448, 334}, {1, 1, 473, 359}};
    for (const Case& c : cases) {
        plat::IniWriteString("Option", "AllowConOrdAtOpen", std::to_string(c.atOpen).c_str(), "..\\cfg\\Trading.ini");
        plat::IniWriteString("Option", "AllowConOrdTime", std::to_string(c.atTime).c_str(), "..\\cfg\\Trading.ini");
        dlg_ = std::make_unique<TSetConditionOrderDlg>(nullptr);
        dlg_->SetNewOrder(cu_, 0, 0, "对手价", 1);
        dlg_->show();
        Pump();
        for (int round = 0; round < 2; ++round) {
            const bool advanced = dlg_->Advanced();
            const std::string what = std::string(advanced ? "advanced" : "simple") + " open " +
                                     std::to_string(c.atOpen) + " time " + std::to_string(c.atTime);
            EXPECT_EQ(dlg_->width(), 453) << what;
            EXPECT_EQ(dlg_->height(), advanced ? c.advancedHeight : c.simpleHeight) << what;
            EXPECT_EQ(Find<QWidget>("XPRadioButton7")->isVisible(), c.atOpen != 0) << what;
            EXPECT_EQ(Find<QWidget>("XPRadioButton8")->isVisible(), c.atTime != 0) << what;
            // Nothing is cut off at the bottom and the help link stays above the buttons.
            auto* ok = Find<QPushButton>("XPButton1");
            EXPECT_LE(ok->geometry().bottom(), dlg_->height() - 1) << what;
            EXPECT_LT(Find<QLabel>("Label46")->geometry().bottom(), ok->geometry().top()) << what;
            if (advanced) {
                auto* panel = Find<QWidget>("Panel3");
                EXPECT_GE(panel->height(), panel->minimumSizeHint().height()) << what;
            }
            if (c.atOpen && c.atTime) Shot(dlg_.get(), advanced ? "condition_dialog_advanced" : "condition_dialog_simple");
            Click(Find<QPushButton>("XPButton3"));
        }
    }
    plat::IniWriteString("Option", "AllowConOrdAtOpen", nullptr, "..\\cfg\\Trading.ini");
    plat::IniWriteString("Option", "AllowConOrdTime", nullptr, "..\\cfg\\Trading.ini");
}

// 订立, 转今 and 转让 read in grey RGB(92, 92, 92), 60 pixels apart from the row's left edge, in the order of
// the buttons whatever the order of the installation's words.
TEST_F(ConditionDialog, TheOffsetCaptionsAreGreyAndStandSixtyPixelsApart) {
    const std::string ini = InstallConsignIni();
    struct Case {
        const char* words;
        std::vector<const char*> shown; // left to right
    } cases[] = {{"订立,转今,转让,转今优先", {"XPRadioButton3", "XPRadioButton4", "XPRadioButton5", "XPRadioButton10"}},
                 {"转让,订立", {"XPRadioButton3", "XPRadioButton5"}},
                 {"转今,转让", {"XPRadioButton4", "XPRadioButton5"}}};
    for (const Case& c : cases) {
        plat::IniWriteString("UI", "OffsetFlagList", plat::Utf8ToGbk(c.words).c_str(), ini.c_str());
        dlg_ = std::make_unique<TSetConditionOrderDlg>(nullptr);
        dlg_->SetNewOrder(cu_, 0, 2, "对手价", 1);
        dlg_->show();
        Pump();
        std::vector<QWidget*> shown;
        for (const char* name : {"XPRadioButton3", "XPRadioButton4", "XPRadioButton5", "XPRadioButton10"})
            if (Find<QWidget>(name)->isVisible()) shown.push_back(Find<QWidget>(name));
        ASSERT_EQ(shown.size(), c.shown.size()) << c.words;
        const int left = shown[0]->x();
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->objectName().toStdString(), c.shown[i]) << c.words;
            EXPECT_EQ(shown[i]->x(), left + 60 * static_cast<int>(i)) << c.words;
        }
    }
    // The captions' pixels: the grey and nothing darker (the window's text is black).
    for (const char* name : {"XPRadioButton3", "XPRadioButton4", "XPRadioButton5", "XPRadioButton10"}) {
        auto* b = Find<QRadioButton>(name);
        const QImage img = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QStyleOptionButton opt;
        opt.initFrom(b);
        const QRect text = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
        int grey = 0, darker = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right() && x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (p == qRgb(92, 92, 92)) ++grey;
                if (qGray(p) < 80) ++darker;
            }
        const bool greyCaption = std::string(name) != "XPRadioButton10";
        EXPECT_EQ(grey > 0, greyCaption) << name;
        EXPECT_EQ(darker == 0, greyCaption) << name;
    }
    Shot(dlg_.get(), "condition_dialog_offsets");
    plat::IniWriteString("UI", "OffsetFlagList", nullptr, ini.c_str());
}

} // namespace

#include "ConditionDialogTest.moc"
