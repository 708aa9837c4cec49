// Server speed test dialog.
#include "Srvspdtestdialog.h"

#include "controls/Xpbutton.h"
#include "foundation/SettingDefaults.h"
#include "network/NetConfig.h"
#include "network/ServerList.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

// Measures servers in parallel, one thread per entry, and selects the one with the lowest result.
// The dialog starts a run each time it is shown; threads report by window message, and WndProc
// passes each result to OnResult and redraws the row. A run ends through StopSpeedTest, when the
// last result arrives, the countdown reaches zero or the dialog closes. The entries belong to the
// caller of Start, which keeps row numbers and array indexes the same.
void SpeedTestRun::Start(plat::WndHandle report, ServerEntry* entries, int count, int selected) {
    Stop();
    // A result must be strictly below 2000 to become the best, so if none is, the row selected
    // beforehand remains the choice.
    lowest_ = 2000;
    bestRow_ = selected;
    outstanding_ = count;
    for (int i = 0; i < count; ++i) {
        entries[i].speed = -1;
        auto t = std::make_unique<NetSpeedTestThread>(report, i, entries[i]);
        t->Start();
        threads_.push_back(std::move(t));
    }
}

// Values that are negative or at least 2000 are stored as 2000. If 2300, 80 and 80 arrive, the
// first 80 to arrive wins, since a tie doesn't replace it. A row outside the list is ignored and
// not counted as an answer.
bool SpeedTestRun::OnResult(ServerEntry* entries, int count, int value, int row) {
    if (row < 0 || row >= count) return false;
    if (value >= 2000 || value < 0) value = 2000;
    entries[row].speed = value;
    --outstanding_;
    if (value < lowest_) {
        lowest_ = value;
        bestRow_ = row;
    }
    return outstanding_ <= 0;
}

// Each thread is told to stop before any is destroyed. The emptied vector is what makes Running
// return false.
void SpeedTestRun::Stop() {
    for (auto& t : threads_)
        t->Stop();
    threads_.clear();
}

TSrvSpdTestDlg::TSrvSpdTestDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("服务器测速"));
    // These flags leave a title bar without a close button, so the window is left through the OK
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(420, 330);
    handle_ = plat::AttachWidget(this, [this](plat::WndHandle, uint32_t m, plat::WParam w, plat::LParam l) {
        return WndProc(m, w, l);
    });
    list_ = new QListWidget(this);
    list_->setGeometry(10, 10, 400, 200);
    list_->setStyleSheet("font-family: monospace;");
    auto* notice = new QLabel(
        QString::fromUtf8("测试需要<b>８</b>秒钟左右，系统会自动选择最优的行情服务器！<br>"
                          "用户也可以通过登录界面中的“配置”按钮随时进行自动优选或<br>者手动选择。"),
        this);
    notice->setStyleSheet("color: red;");
    notice->setGeometry(10, 214, 400, 56);
    startButton_ = new controls::TXPButton(QString::fromUtf8("开始测速"), this);
    startButton_->setGeometry(200, 290, 100, 28);
    okButton_ = new controls::TXPButton(QString::fromUtf8("确定"), this);
    okButton_->setGeometry(310, 290, 100, 28);
    connect(startButton_, &QPushButton::clicked, this, [this] { StartSpeedTest(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { done(1); });
    // This also fires when WndProc moves the selection, so a repeated test starts from the latest
    // best row.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int r) { selected_ = r; });
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        // With a setting of 8, the label goes from 8 down to 1 and the eighth tick ends the test.
        --countdown_;
        if (countdown_ > 0)
            okButton_->setText(QString::fromUtf8("确定(%1)").arg(countdown_));
        else
            StopSpeedTest();
    });
    count_ = ReadServerList(NetServerIni(), entries_);
    ReadSpeeds(NetServerIni(), entries_, count_);
    for (int i = 0; i < count_; ++i) {
        list_->addItem(QString());
        WriteRow(i);
    }
}

TSrvSpdTestDlg::~TSrvSpdTestDlg() {
    run_.Stop();
    plat::DestroyWindow(handle_);
}

QString TSrvSpdTestDlg::RowText(int i) const {
    return list_->item(i)->text();
}

void TSrvSpdTestDlg::WriteRow(int i) {
    int width = count_ > 5 ? 33 : 35;
    std::string row = entries_[i].speed < 0 ? FormatTesting(entries_[i].company, width, "%%s%%%ds  正在测试")
                                            : FormatSpeedResult(entries_[i].company, entries_[i].speed, width,
                                                                kSpeedTestPatterns);
    list_->item(i)->setText(QString::fromStdString(plat::GbkToUtf8(row)));
}

void TSrvSpdTestDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TSrvSpdTestDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The selection is restored before the test starts, because Start takes selected_ as its
    // fallback row.
    if (selected_ >= 0 && selected_ < count_) list_->setCurrentRow(selected_);
    StartSpeedTest();
}

void TSrvSpdTestDlg::StartSpeedTest() {
    if (run_.Running()) StopSpeedTest();
    countdown_ = ReadSetting(kSpeedTestTimeout, NetServerIni());
    okButton_->setText(QString::fromUtf8("确定(%1)").arg(countdown_));
    // Both buttons stay disabled until StopSpeedTest enables them again.
    okButton_->setEnabled(false);
    startButton_->setEnabled(false);
    run_.Start(handle_, entries_, count_, selected_);
    for (int i = 0; i < count_; ++i)
        WriteRow(i);
    // With no servers no result would ever arrive, so the test is ended at once and the buttons
    // come back.
    if (count_ > 0)
        timer1_.start();
    else
        StopSpeedTest();
}

void TSrvSpdTestDlg::StopSpeedTest() {
    timer1_.stop();
    run_.Stop();
    countdown_ = 0;
    okButton_->setText(QString::fromUtf8("确定"));
    okButton_->setEnabled(true);
    startButton_->setEnabled(true);
}

plat::LResult TSrvSpdTestDlg::WndProc(uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg != WM_SPEEDTEST_RESULT) return 0;
    int row = static_cast<int>(l);
    bool last = run_.OnResult(entries_, count_, static_cast<int>(static_cast<intptr_t>(w)), row);
    if (row >= 0 && row < count_) WriteRow(row);
    if (run_.BestRow() >= 0 && run_.BestRow() < count_) list_->setCurrentRow(run_.BestRow());
    if (last) StopSpeedTest();
    return 0;
}

// Stops the run before the selection is read and the entries saved; result 1 alone writes the
// speeds.
void TSrvSpdTestDlg::done(int r) {
    StopSpeedTest();
    selected_ = list_->currentRow();
    if (r == 1) WriteSpeeds(NetServerIni(), entries_, count_);
    QDialog::done(r);
}
