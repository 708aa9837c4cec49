// TSrvSpdTestDlg: measures every listed server at once and picks the fastest; SpeedTestRun: the threads
// and results of one test, shared with the settings dialog.
#pragma once

#include "network/LoginRecords.h"
#include "network/SpeedTest.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QLabel;
namespace controls {
class TXPButton;
}

class SpeedTestRun {
public:
    ~SpeedTestRun() { Stop(); }
    // Starts one thread per entry (speeds become -1); the report window receives WM_SPEEDTEST_RESULT.
    void Start(plat::WndHandle report, ServerEntry* entries, int count, int selected);
    // Stores a result; true when it was the last one outstanding.
    bool OnResult(ServerEntry* entries, int count, int value, int row);
    void Stop();
    bool Running() const { return !threads_.empty(); }
    int Outstanding() const { return outstanding_; }
    int BestRow() const { return bestRow_; }

private:
    std::vector<std::unique_ptr<NetSpeedTestThread>> threads_;
    int outstanding_ = 0;
    int lowest_ = 2000;
    int bestRow_ = -1;
};

class TSrvSpdTestDlg : public QDialog {
public:
    explicit TSrvSpdTestDlg(QWidget* owner);
    ~TSrvSpdTestDlg() override;
    void SetSelectedIndex(int i) { selected_ = i; }
    int GetSelectedIndex() const { return selected_; }
    void StartSpeedTest();
    void StopSpeedTest();
    int Rows() const { return count_; }
    const ServerEntry& Entry(int i) const { return entries_[i]; }
    QString RowText(int i) const;
    bool Testing() const { return run_.Running(); }

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    // 确定 is the way out: Esc leaves a running test and its results alone.
    void keyPressEvent(QKeyEvent* e) override;

private:
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l);
    void WriteRow(int i);

    plat::WndHandle handle_ = 0;
    ServerEntry entries_[kMaxServers]{};
    int count_ = 0;
    int selected_ = -1;
    int countdown_ = 0;
    SpeedTestRun run_;
    QTimer timer1_;
    QListWidget* list_ = nullptr;
    controls::TXPButton* startButton_ = nullptr;
    controls::TXPButton* okButton_ = nullptr;
};
