// The frame's own dialogs as a user meets them: the display options from 工具 > 选项(&O) change the open
// quote list at once and the layout on OK; 属性(&O) of a quote list opens them on its one page; 系统 >
// 屏幕截图(&B) saves a dragged rectangle of the screen as a bitmap file; the 帮助 menu shows the about
// box and who is logged in.
#include "E2eHarness.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpcombobox.h"
#include "controls/Xplistbox.h"
#include "controls/Xptabcontrol.h"
#include "mainframe/Aboutbox.h"
#include "mainframe/Capture.h"
#include "mainframe/Mainform.h"
#include "mainframe/Quoteoption.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvchild.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

constexpr int kDaySession = 100500;

TReport* ShownList(e2e::Driver& d) {
    TReport* list = nullptr;
    d.WaitFor("a filled quote list", [&] {
        for (TMultiViewChild* p : d.Panes())
            if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible() && r->rowCount > 2) list = r;
        return list != nullptr;
    });
    return list;
}

TQuoteOptionDlg* OptionsDialog(e2e::Driver& d) {
    TQuoteOptionDlg* dialog = nullptr;
    d.WaitFor("the display options", [&] { return (dialog = d.Find<TQuoteOptionDlg>()) != nullptr; });
    return dialog;
}

// Clicks row of the options dialog's page list.
void ChoosePage(e2e::Driver& d, TQuoteOptionDlg* dialog, int row) {
    QListWidget* list = dialog->XPListBox1;
    const QRect r = d.Ui([&] { return list->visualItemRect(list->item(row)); });
    d.Click(list->viewport(), r.center());
}

uint32_t Le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The program against the local servers, logged in as demo, its frame shown; then the script.
void LoggedIn(const std::function<void(e2e::Session&, e2e::Driver&, TMFrame*)>& script) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        script(s, d, f);
    });
}

} // namespace

E2E_TEST(FrameDialogs, DisplayOptionsChangeTheOpenListAtOnceAndTheLayoutOnOk) {
    LoggedIn([](e2e::Session&, e2e::Driver& d, TMFrame* f) {
        TReport* list = ShownList(d);
        ASSERT_NE(list, nullptr);
        d.Click(list->DrawGrid1, QPoint(40, list->DrawGrid1->RowTop(1) + 3));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "选项(&O)"}));
        TQuoteOptionDlg* dialog = OptionsDialog(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(d.Ui([&] { return dialog->XPListBox1->isVisible(); })) << "the full form";
        for (int page = 0; page < 4; ++page) {
            ChoosePage(d, dialog, page);
            d.SaveShot(dialog, "options_page" + std::to_string(page));
        }
        // The nine kinds of security of the data items all have their tab inside the control.
        ChoosePage(d, dialog, 2);
        EXPECT_TRUE(d.Ui([&] {
            controls::TXPTabControl* t = dialog->XPTabControl1;
            for (int i = 0; i < t->Tabs().size(); ++i)
                if (t->TabRect(i).right > t->width() || t->TabRect(i).bottom > t->height()) return false;
            return t->Tabs().size() == 9;
        }));
        // With no setting of the user's, each width box stands at the one item labelled the default.
        for (controls::TXPComboBox* box : {dialog->XPComboBox3, dialog->XPComboBox6}) {
            const std::string shown = d.Ui([&] { return box->currentText().toStdString(); });
            SCOPED_TRACE(shown);
            EXPECT_NE(shown.find("(默认)"), std::string::npos);
            EXPECT_EQ(d.Ui([&] {
                int defaults = 0;
                for (int i = 0; i < box->count(); ++i)
                    defaults += box->itemText(i).contains(QStringLiteral("(默认)"));
                return defaults;
            }),
                      1);
        }
        // 选中行带底色 takes effect at once, in the list behind the dialog.
        ChoosePage(d, dialog, 1);
        d.Ui([&] { dialog->XPCheckBoxF13->setFocus(); });
        d.Key(dialog->XPCheckBoxF13, Qt::Key_Space);
        EXPECT_FALSE(d.Ui([&] { return dialog->XPCheckBoxF13->isChecked(); }));
        EXPECT_TRUE(d.WaitFor("the quote lists' selected rows without their background",
                              [&] { return (SelectedRowParam & 1) == 0; }));
        // 界面布局 工具栏靠左: the tool bar moves to the left on OK.
        ChoosePage(d, dialog, 0);
        d.Ui([&] { dialog->XPComboBox4->setFocus(); });
        d.Key(dialog->XPComboBox4, Qt::Key_Up);
        EXPECT_EQ(d.Ui([&] { return dialog->XPComboBox4->currentIndex(); }), 0);
        d.Click(dialog->XPButton1);
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TQuoteOptionDlg>() == nullptr; }));
        EXPECT_TRUE(d.WaitFor("the tool bar at the left", [&] {
            return f->ToolBar1->isVisible() && f->ToolBar1->height() > f->ToolBar1->width();
        }));
        d.SaveShot(f, "options_layout_left");

        // 属性(&O) of the quote list: the options on the list's one page, without the page list.
        const QPoint inList(40, d.Ui([&] { return list->DrawGrid1->RowTop(2) + 3; }));
        // A right click: the press and the context-menu request the window system sends with it.
        d.Click(list->DrawGrid1, inList, Qt::RightButton);
        d.Ui([&] {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inList,
                                        list->DrawGrid1->mapToGlobal(inList));
            QApplication::sendEvent(list->DrawGrid1, &menuEvent);
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the list's menu", [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        QAction* property = d.Ui([&] { return menu->findChild<QAction*>(QStringLiteral("O1")); });
        ASSERT_NE(property, nullptr);
        const QRect item = d.Ui([&] { return menu->actionGeometry(property); });
        d.ClickLater(menu, item.center());
        dialog = OptionsDialog(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(d.Ui([&] { return dialog->XPListBox1->isVisible(); })) << "the reduced form";
        EXPECT_TRUE(d.Ui([&] { return dialog->Panel2->isVisible(); })) << "on 报价窗口";
        d.SaveShot(dialog, "options_from_list");
        d.Click(dialog->XPButton1);
        EXPECT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TQuoteOptionDlg>() == nullptr; }));
    });
}

E2E_TEST(FrameDialogs, ScreenCaptureSavesTheDraggedRectangleAsABitmap) {
    LoggedIn([](e2e::Session& s, e2e::Driver& d, TMFrame* f) {
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "屏幕截图(&B)"}));
        TCaptureDlg* capture = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the capture dialog", [&] { return (capture = d.Find<TCaptureDlg>()) != nullptr; }));
        // A rectangle dragged from (100, 80) to (260, 180).
        d.Ui([&] {
            QTest::mousePress(capture, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
            QTest::mouseMove(capture, QPoint(180, 130));
            QTest::mouseMove(capture, QPoint(260, 180));
            QTest::mouseRelease(capture, Qt::LeftButton, Qt::NoModifier, QPoint(260, 180));
        });
        ASSERT_TRUE(d.WaitFor("a rectangle fixed", [&] { return capture->Selected() != 0; }));
        const QRect band = d.Ui([&] { return capture->Band(); });
        const QColor want =
            d.Ui([&] { return capture->Snapshot().pixelColor(band.left() + 1, band.top() + 1); });
        d.SaveShot(capture, "capture_band");
        // A double click inside saves; the file dialog comes up.
        d.Ui([&] {
            QTimer::singleShot(0, capture, [capture] {
                QTest::mouseDClick(capture, Qt::LeftButton, Qt::NoModifier, QPoint(180, 130));
            });
        });
        QFileDialog* files = nullptr;
        ASSERT_TRUE(d.WaitFor("the file dialog", [&] { return (files = d.Find<QFileDialog>()) != nullptr; }));
        // Qt's own dialog speaks Chinese whatever the machine's locale: its buttons and labels.
        const QStringList words = d.Ui([&] {
            QStringList out;
            for (QPushButton* b : files->findChildren<QPushButton*>())
                if (b->isVisible()) out << b->text().remove('&');
            for (QLabel* l : files->findChildren<QLabel*>())
                if (l->isVisible()) out << l->text().remove('&');
            return out;
        });
        EXPECT_TRUE(words.join('|').contains(QStringLiteral("保存"))) << words.join('|').toStdString();
        EXPECT_TRUE(words.join('|').contains(QStringLiteral("取消"))) << words.join('|').toStdString();
        for (const char* english : {"Save", "Cancel", "File name", "Files of type", "Look in"})
            EXPECT_FALSE(words.join('|').contains(QString::fromLatin1(english))) << english;
        const std::string path = s.Path("user/shot");
        QLineEdit* name = d.Ui([&] { return files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); });
        ASSERT_NE(name, nullptr);
        // The program folder typed and entered: its folders are listed with their type and date in Chinese.
        d.Ui([&] { name->setFocus(); });
        d.Type(name, QString::fromStdString(s.Folder()));
        d.Key(name, Qt::Key_Return);
        QTreeView* list = d.Ui([&] { return files->findChild<QTreeView*>(QStringLiteral("treeView")); });
        ASSERT_NE(list, nullptr);
        // Each row of the listing: its name, type and date columns.
        auto rows = [&] {
            return d.Ui([&] {
                std::vector<QStringList> out;
                QAbstractItemModel* m = list->model();
                const QModelIndex root = list->rootIndex();
                for (int r = 0; r < m->rowCount(root); ++r) {
                    QStringList row;
                    for (int c = 0; c < m->columnCount(root); ++c)
                        row << m->index(r, c, root).data(Qt::DisplayRole).toString();
                    out.push_back(row);
                }
                return out;
            });
        };
        std::vector<QStringList> listed;
        ASSERT_TRUE(d.WaitFor("the program folder's bin, cfg and user listed", [&] {
            listed = rows();
            int folders = 0;
            for (const QStringList& row : listed)
                folders += row.size() >= 4 && (row[0] == "bin" || row[0] == "cfg" || row[0] == "user");
            return folders == 3;
        })) << [&] {
            std::string all;
            for (const QStringList& row : listed)
                all += row.join('|').toStdString() + "\n";
            return "listed:\n" + all + "root: " +
                   d.Ui([&] { return files->directory().absolutePath().toStdString(); });
        }();
        d.SaveShot(files, "capture_save_dialog");
        const QRegularExpression letters(QStringLiteral("[A-Za-z]"));
        for (const QStringList& row : listed) {
            if (row[0] != "bin" && row[0] != "cfg" && row[0] != "user") continue;
            EXPECT_EQ(row[2], QStringLiteral("文件夹")) << row.join('|').toStdString();
            EXPECT_FALSE(row[3].contains(letters)) << "a date in words: " << row.join('|').toStdString();
            EXPECT_TRUE(row[3].contains(QString::number(d.Ui([] { return QDate::currentDate().year(); }))))
                << row.join('|').toStdString();
        }
        // The size column is a file's 大小, and the date column is wide enough for each date it lists.
        EXPECT_EQ(d.Ui([&] { return list->model()->headerData(1, Qt::Horizontal).toString(); }),
                  QStringLiteral("大小"));
        d.Ui([&] {
            const int column = list->header()->sectionSize(3);
            for (const QStringList& row : listed)
                EXPECT_LE(list->fontMetrics().horizontalAdvance(row[3]) + 8, column) << row[3].toStdString();
            return 0;
        });
        // The bitmap format, chosen in the file-type list with the keyboard.
        QComboBox* types =
            d.Ui([&] { return files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); });
        ASSERT_NE(types, nullptr);
        d.Ui([&] { types->setFocus(); });
        for (int i = 0; i < 8 && !d.Ui([&] { return types->currentText().contains(QStringLiteral("bmp")); });
             ++i)
            d.Key(types, Qt::Key_Down);
        ASSERT_TRUE(d.Ui([&] { return types->currentText().contains(QStringLiteral("bmp")); }));
        d.Ui([&] { name->setFocus(); });
        d.Key(name, Qt::Key_A, Qt::ControlModifier); // what the name box holds is typed over
        d.Type(name, QString::fromStdString(path));
        d.Key(name, Qt::Key_Return);
        ASSERT_TRUE(d.WaitFor("the capture dialog closed", [&] { return d.Find<TCaptureDlg>() == nullptr; }));
        const std::string bmp = s.ReadFile("user/shot.bmp");
        std::string held;
        for (const auto& e : std::filesystem::directory_iterator(s.Path("user")))
            held += e.path().filename().string() + " ";
        ASSERT_GE(bmp.size(), 54u) << "typed " << path << "; the user folder holds " << held;
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(Le32(bmp, 2), bmp.size());
        EXPECT_EQ(Le32(bmp, 10), 54u);
        const int w = band.width() - 2, h = band.height() - 2; // the inside of the frame
        EXPECT_EQ(static_cast<int>(Le32(bmp, 18)), w);
        EXPECT_EQ(static_cast<int>(Le32(bmp, 22)), h);
        EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);
        // The first pixel of the last row stored is the top-left pixel inside the rectangle.
        const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
        ASSERT_EQ(bmp.size(), 54 + stride * static_cast<size_t>(h));
        const size_t top = 54 + stride * static_cast<size_t>(h - 1);
        const QColor stored(static_cast<uint8_t>(bmp[top + 2]), static_cast<uint8_t>(bmp[top + 1]),
                            static_cast<uint8_t>(bmp[top]));
        EXPECT_EQ(stored.rgb(), want.rgb());
    });
}

E2E_TEST(FrameDialogs, HelpMenuShowsTheAboutBoxAndWhoIsLoggedIn) {
    LoggedIn([](e2e::Session&, e2e::Driver& d, TMFrame* f) {
        ASSERT_TRUE(d.ChooseMenuItem(f, {"帮助", "用户信息(&U)"}));
        TAboutBox* who = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the user information", [&] { return (who = d.Find<TAboutBox>()) != nullptr; }));
        EXPECT_EQ(d.Ui([&] { return who->Label7->text(); }), QStringLiteral("demo"));
        EXPECT_TRUE(d.Ui(
            [&] { return who->Label7->isEnabled() && who->Label8->text().contains(QStringLiteral("年")); }));
        d.SaveShot(who, "help_user_information");
        d.Key(who, Qt::Key_Return);
        ASSERT_TRUE(d.WaitFor("the user information closed", [&] { return d.Find<TAboutBox>() == nullptr; }));

        ASSERT_TRUE(d.ChooseMenuItem(f, {"帮助", "关于(&A)"}));
        Trighrbox* about = nullptr;
        ASSERT_TRUE(d.WaitFor("the about box", [&] { return (about = d.Find<Trighrbox>()) != nullptr; }));
        EXPECT_TRUE(
            d.Ui([&] { return about->Label10->text().contains(QRegularExpression("\\d+\\.\\d+\\.\\d+")); }));
        EXPECT_TRUE(d.Ui([&] { return about->Label8->isVisible() && about->Label11->isVisible(); }));
        d.SaveShot(about, "help_about");
        d.Key(about, Qt::Key_Return);
        EXPECT_TRUE(d.WaitFor("the about box closed", [&] { return d.Find<Trighrbox>() == nullptr; }));
    });
}
