// The program entry as a whole: a staged program folder started through the real executable, the
// title, the main window and the fatal-error dialog.
#include "foundation/FrameHost.h"
#include "foundation/Globalerrrptdialog.h"
#include "foundation/Startup.h"

#include "ProgramFolder.h"
#include "UnwritableFolder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitleTest, ComesFromUserSettingsWithTheBuiltInDefault) {
    ProgramFolder pf;
    pf.UseUserFolder();
    EXPECT_EQ(ApplicationTitle(), "檀舟智析");
    pf.Write("prog/cfg/usersetting.ini", "[AppTitle]\r\nTitle=测试终端\r\n", true);
    EXPECT_EQ(ApplicationTitle(), "测试终端");
    pf.Write("user/usersetting.ini", "[AppTitle]\r\nTitle=我的终端\r\n", true);
    EXPECT_EQ(ApplicationTitle(), "我的终端");
}

TEST(GlobalErrRptDlgTest, ShowsTheReportPathAndClosesWithOk) {
    TGlobalErrRptDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("程序运行出现错误"));
    EXPECT_EQ(dlg.size(), QSize(511, 183));
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dlg.parentWidget(), nullptr);
    EXPECT_TRUE(dlg.PrepareReport());
    dlg.SetReportPath("/prog/dump/xemo_20240131235959.txt");
    EXPECT_EQ(dlg.Memo1->toPlainText(), QString::fromUtf8("/prog/dump/xemo_20240131235959.txt"));
    EXPECT_TRUE(dlg.Memo1->isReadOnly());
    EXPECT_FALSE(dlg.XPButton1->isEnabled());
    EXPECT_EQ(dlg.XPButton2->text(), QString::fromUtf8("关闭程序"));
    EXPECT_EQ(dlg.XPButton2->geometry(), QRect(424, 144, 75, 25));
    dlg.show();
    dlg.XPButton2->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

// Runs the real program from a copy in a temporary program folder.
int RunProgram(const ProgramFolder& pf, const QStringList& args, QString* errors) {
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(pf.Root()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(pf.ProgramFile()), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(XEMO_EXECUTABLE, pf.ProgramFile());
        for (const auto& e : std::filesystem::directory_iterator(XEMO_CFG_DIR))
            if (e.is_regular_file())
                std::filesystem::copy_file(e.path(), pf.Cfg() + e.path().filename().string());
        // The system indicator library is shipped in cfg/ too; the build writes it.
        std::filesystem::copy_file(XEMO_INDEXLIB_FILE, pf.Cfg() + "QzIndexS.dat");
        pf.Write("prog/cfg/qzpage0.qpg", "page");
        // The market table the build's data set ships: there is a market to browse.
        std::filesystem::copy_file(XEMO_DATASET_MKINFO, pf.Cfg() + "mkinfo.cfg");
    }
    ProgramFolder pf;
};

TEST_F(ProgramRunTest, StartsFromItsFolderSavesTheScreenshotAndEnds) {
    QString errors;
    std::string shot = pf.Root() + "/shot.png";
    EXPECT_EQ(RunProgram(pf, {"--screenshot", QString::fromStdString(shot)}, &errors), 0)
        << errors.toStdString();
    EXPECT_TRUE(std::filesystem::file_size(shot) > 0);
    // The shipped UserPath.ini names the user folder beside bin/ in the program folder.
    EXPECT_TRUE(std::filesystem::is_directory(pf.Root() + "/prog/user")) << "the shipped user folder";
    EXPECT_TRUE(std::filesystem::exists(pf.Root() + "/prog/user/blocks.ini"));
    EXPECT_TRUE(std::filesystem::exists(pf.Cfg() + "backup/Setting.ini"));
    EXPECT_FALSE(errors.contains(QString::fromUtf8("[错误]"))) << errors.toStdString();
}

// With no market table (nothing was ever downloaded, no server answers) a start for a picture ends as an
// interactive start does: it tells "初始化数据失败。" (on the error output) and shows no frame.
TEST_F(ProgramRunTest, AScreenshotStartWithNoMarketTableTellsTheFailureAndEnds) {
    std::filesystem::remove(pf.Cfg() + "mkinfo.cfg");
    QString errors;
    std::string shot = pf.Root() + "/shot.png";
    EXPECT_EQ(RunProgram(pf, {"--screenshot", QString::fromStdString(shot)}, &errors), 0)
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString::fromUtf8("[提示] 初始化数据失败。"))) << errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(shot)) << "a frame was shown";
}

TEST_F(ProgramRunTest, ReadOnlyProgramFolderStopsWithTheWritePermissionText) {
    UnwritableFolder locked(pf.Bin()); // the program folder takes no new file
    if (!locked.Held()) GTEST_SKIP() << "no way to make a folder unwritable here";
    QString errors;
    std::string shot = pf.Root() + "/shot.png";
    EXPECT_EQ(RunProgram(pf, {"--screenshot", QString::fromStdString(shot)}, &errors), 0);
    EXPECT_TRUE(errors.contains(QString::fromUtf8("[错误] 由于以下原因，无法正常运行:")))
        << errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(shot)) << "no window was created";
}

} // namespace
