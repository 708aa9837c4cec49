// The indicator dialogs through the program: 特色功能 > 指标管理 opens the manager, 新建 the formula editor;
// a wrong formula shows its error, the fixed one is saved, the manager lists the new indicator, and closing
// the manager writes it into the user's library file. The parameter grid edits a cell in place from the
// click.
#include "E2eHarness.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xprichedit.h"
#include "controls/Xpstringgrid.h"
#include "formula/IndexLibrary.h"
#include "formula/Indexeditor.h"
#include "formula/Indexmanager.h"
#include "foundation/DesEnc.h"
#include "mainframe/Mainform.h"

#include <QApplication>
#include <QLabel>

#include <filesystem>

E2E_TEST(IndicatorDialogs, TheManagerFromTheMenuCreatesAnIndicatorAndListsIt) {
    e2e::Session s;
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"特色功能", "指标管理"}));
        TIndexManagerDlg* m = nullptr;
        ASSERT_TRUE(d.WaitFor("the indicator manager", [&] {
            m = dynamic_cast<TIndexManagerDlg*>(QApplication::activeModalWidget());
            return m && m->isVisible();
        }));
        EXPECT_GT(d.Ui([&] { return m->ListBox1->count(); }), 10) << "the shipped indicators are listed";

        d.ClickLater(m->Button3);
        TIndexEditorDlg* e = nullptr;
        ASSERT_TRUE(d.WaitFor("the formula editor", [&] {
            e = dynamic_cast<TIndexEditorDlg*>(QApplication::activeModalWidget());
            return e && e->isVisible();
        }));
        d.Type(e->Edit1, QStringLiteral("E2EIND"));
        d.Click(e->RichEdit1);
        d.Type(e->RichEdit1, QStringLiteral("X:MA(CLOSE,5)+;"));
        d.Click(e->Button3);
        const QString error = d.Ui([&] { return e->StaticText1->text(); });
        EXPECT_FALSE(error.isEmpty());
        EXPECT_NE(error, QStringLiteral("测试通过。"));
        EXPECT_TRUE(d.Ui([&] { return e->RichEdit1->textCursor().hasSelection(); }));
        d.Key(e->RichEdit1, Qt::Key_A, Qt::ControlModifier);
        d.Type(e->RichEdit1, QStringLiteral("X:MA(CLOSE,5)*2;"));
        d.Click(e->Button3);
        EXPECT_EQ(d.Ui([&] { return e->StaticText1->text(); }), QStringLiteral("测试通过。"));
        d.SaveShot(e, "indexeditor_e2e");
        d.ClickLater(e->Button1);
        ASSERT_TRUE(d.WaitFor("the new indicator in the manager's list", [&] {
            if (QApplication::activeModalWidget() != m) return false;
            for (int i = 0; i < m->ListBox1->count(); ++i)
                if (m->ListBox1->item(i)->text().startsWith(QStringLiteral("E2EIND"))) return true;
            return false;
        }));
        d.SaveShot(m, "indexmanager_e2e");
        EXPECT_TRUE(d.Ui([] { return IndexLibrary.FindIndex("E2EIND") != nullptr; }));
        d.ClickLater(m->Button8);
        ASSERT_TRUE(
            d.WaitFor("the manager closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
        // The user's library file holds it once the save has run.
        const std::string file = s.Path("user/qzindexu.dat");
        ASSERT_TRUE(d.WaitFor("the user's library file with the indicator", [&] {
            std::string bytes, plain;
            if (!std::filesystem::exists(file)) return false;
            FILE* in = std::fopen(file.c_str(), "rb");
            if (!in) return false;
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
                bytes.append(buf, n);
            std::fclose(in);
            return CDesEnc(kIndexLibraryKeyDefault).DecryptBuffer(bytes, &plain) &&
                   plain.find("X:MA(CLOSE,5)*2;") != std::string::npos;
        }));
    });
}

// The formula editor's parameter grid edits in place: a click on a filled cell puts its text in the cell's
// editor at once, so Backspace or Delete, pressed next, takes the text away without a character typed first.
E2E_TEST(IndicatorDialogs, BackspaceOrDeleteAfterAClickOnAParameterCellEditsItsText) {
    e2e::Session s;
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"特色功能", "指标管理"}));
        TIndexManagerDlg* m = nullptr;
        ASSERT_TRUE(d.WaitFor("the indicator manager", [&] {
            m = dynamic_cast<TIndexManagerDlg*>(QApplication::activeModalWidget());
            return m && m->isVisible();
        }));
        d.ClickLater(m->Button3);
        TIndexEditorDlg* e = nullptr;
        ASSERT_TRUE(d.WaitFor("the formula editor", [&] {
            e = dynamic_cast<TIndexEditorDlg*>(QApplication::activeModalWidget());
            return e && e->isVisible();
        }));
        controls::TXPStringGrid* grid = e->StringGrid1;
        // Where the user's keys go now.
        auto focus = [&] { return d.Ui([] { return QApplication::focusWidget(); }); };
        struct Case {
            const char* key;
            Qt::Key code;
            int col;
        };
        const Case cases[] = {{"Backspace", Qt::Key_Backspace, 2}, {"Delete", Qt::Key_Delete, 3}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            const QPoint at = d.Ui([&] {
                const plat::Rect r = grid->CellRect(c.col, 1);
                return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            });
            // The cell filled: a click, the number typed, Return.
            d.Click(grid, at);
            for (const QString typed : {QStringLiteral("1"), QStringLiteral("2")})
                d.Type(focus(), typed);
            d.Key(focus(), Qt::Key_Return);
            ASSERT_TRUE(
                d.WaitFor("the cell filled", [&] { return grid->Cells(c.col, 1) == QStringLiteral("12"); }));
            // Another cell, then the filled one clicked and the key pressed at once.
            d.Click(grid, d.Ui([&] {
                const plat::Rect r = grid->CellRect(1, 2);
                return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }));
            d.Click(grid, at);
            d.Key(focus(), c.code);
            d.Key(focus(), Qt::Key_Return);
            EXPECT_TRUE(
                d.WaitFor("the cell's text taken away", [&] { return grid->Cells(c.col, 1).isEmpty(); }))
                << "the cell reads " << d.Ui([&] { return grid->Cells(c.col, 1).toStdString(); });
        }
        // A name with a capital: Shift on its own before the letter keeps what was typed before it.
        {
            const QPoint at = d.Ui([&] {
                const plat::Rect r = grid->CellRect(1, 3);
                return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            });
            d.Click(grid, at);
            d.Type(focus(), QStringLiteral("a"));
            d.Key(focus(), Qt::Key_Shift);
            d.Type(focus(), QStringLiteral("B"));
            d.Key(focus(), Qt::Key_Return);
            EXPECT_TRUE(d.WaitFor("the name typed whole", [&] { return grid->Cells(1, 3) == QStringLiteral("aB"); }))
                << "the cell reads " << d.Ui([&] { return grid->Cells(1, 3).toStdString(); });
        }
        // 取消, then the manager's 确定.
        d.ClickLater(e->Button2);
        ASSERT_TRUE(d.WaitFor("the editor closed", [&] { return QApplication::activeModalWidget() == m; }));
        d.ClickLater(m->Button8);
        ASSERT_TRUE(
            d.WaitFor("the manager closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
    });
}
