// The indicator dialogs driven with synthetic input: the formula editor (parameters, test compile with the
// error selected, insertion of functions and colours), the function picker and its help table, the
// manager (new, modify, delete, groups, export and import), and the parameter and reference-line dialogs
// of a chart's copy.
#include "ModalPoll.h"
#include "TempDir.h"
#include "controls/Inputtext.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xpmemo.h"
#include "controls/Xpradiobutton.h"
#include "controls/Xprichedit.h"
#include "controls/Xpstringgrid.h"
#include "controls/Xptabcontrol.h"
#include "controls/Xptreeview.h"
#include "formula/IndexFunctions.h"
#include "formula/IndexHelp.h"
#include "formula/IndexLibrary.h"
#include "formula/Indexeditor.h"
#include "formula/Indexfunction.h"
#include "formula/Indexmanager.h"
#include "formula/Indexparam.h"
#include "formula/Indexrefline.h"
#include "foundation/DesEnc.h"
#include "foundation/UtilData.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// Typed text: characters without a key of their own come as key events carrying the text, as an input
// method delivers them.
void Keys(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

std::vector<std::string>* g_boxes = nullptr;

std::string Gbk(const char* utf8) {
    return plat::Utf8ToGbk(utf8);
}

class IndexDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.Path() + "/cfg");
        std::filesystem::create_directories(dir_.Path() + "/user");
        std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", dir_.Path().c_str());
        IndexLibrary.WaitForSave();
        IndexLibrary.Clear();
        IndexLibrary.SetFilePaths(dir_.Path() + "/cfg/QzIndexS.dat", dir_.Path() + "/user/qzindexu.dat");
        auto* trend = new CQzIndexGroup;
        trend->SetName(Gbk("趋势指标"));
        trend->AddIndex(Make("MA", "MA1:MA(CLOSE,M1);", INDEX_SYSTEM | 2, {Param("M1", 1, 250, 5)}));
        trend->AddIndex(Make("K", "K:CLOSE;", INDEX_SYSTEM | 2));
        IndexLibrary.AddGroup(trend);
        auto* volume = new CQzIndexGroup;
        volume->SetName(Gbk("成交量"));
        volume->AddIndex(Make("VOL", "VOLUME:VOL,VOLSTICK;", INDEX_SYSTEM));
        IndexLibrary.AddGroup(volume);
        // The system file as the program ships it, read back as the program reads it.
        std::string enciphered;
        ASSERT_TRUE(CDesEnc(IndexLibraryKey()).EncryptBuffer(IndexLibrary.BuildPlain(true), &enciphered));
        dir_.Write("cfg/QzIndexS.dat", enciphered);
        IndexLibrary.Clear();
        IndexLibrary.Load();
        ASSERT_NE(IndexLibrary.FindIndex("VOL"), nullptr);
        plat::SetMessageBoxHook([this](const std::string& text, const std::string& title, uint32_t) {
            boxes_.push_back(title + "|" + text);
            return answer_;
        });
        // The library's and the import's messages.
        g_boxes = &boxes_;
        SetIndexErrorReporter([](const char* text, const char* title, uint32_t) {
            g_boxes->push_back(std::string(title) + "|" + text);
        });
        GetIndexDialogHooks().indexChanged = [this](const char* name, bool wait) {
            notices_.push_back(std::string(name) + (wait ? "/sent" : "/posted"));
        };
    }
    void TearDown() override {
        IndexLibrary.WaitForSave();
        IndexLibrary.Clear();
        IndexLibrary.SetFilePaths({}, {});
        plat::SetMessageBoxHook({});
        SetIndexErrorReporter(nullptr);
        GetIndexDialogHooks() = IndexDialogHooks();
        UserDataPath[0] = 0;
    }

    static CQzIndexParam Param(const char* name, double lo, double hi, double def) {
        CQzIndexParam p;
        std::strncpy(p.name, name, 31);
        p.minimum = lo;
        p.maximum = hi;
        p.defaultValue = def;
        p.step = 1;
        p.value = def;
        return p;
    }
    static CQzIndex* Make(const char* name, const char* formula, uint32_t flags,
                          std::initializer_list<CQzIndexParam> params = {}) {
        auto* i = new CQzIndex;
        std::strncpy(i->name, name, 15);
        for (const CQzIndexParam& p : params)
            i->AddParam(p);
        EXPECT_TRUE(i->Compile(formula, true)) << name;
        i->flags = flags;
        return i;
    }
    static void Shot(QWidget* w, const char* name) {
        w->grab().save(QString::fromStdString(std::string(XEMO_SHOTS_DIR) + "/" + name + ".png"));
    }
    // Runs fn on the modal dialog of type T as soon as it shows (polled, bounded).
    // Clearing the returned flag stops the polling.
    template <class T> static std::shared_ptr<bool> OnModal(std::function<void(T*)> fn) {
        auto going = std::make_shared<bool>(true);
        ModalPoll<T>(std::move(fn), 500, going).Start();
        return going;
    }
    // Types a cell of a grid through its in-place editor.
    static void TypeCell(controls::TXPStringGrid* grid, int col, int row, const char* utf8,
                         Qt::Key done = Qt::Key_Return) {
        grid->FocusCell(col, row);
        grid->ShowEditor();
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        Keys(editor, QString::fromUtf8(utf8));
        QTest::keyClick(editor, done);
    }
    static void TypeFormula(TIndexEditorDlg* d, const char* utf8) {
        d->RichEdit1->setFocus();
        d->RichEdit1->selectAll();
        QTest::keyClick(d->RichEdit1, Qt::Key_Delete);
        Keys(d->RichEdit1, QString::fromUtf8(utf8));
    }
    // Answers a password prompt with each text in turn, then Cancel when cancelAtEnd.
    static void AnswerPasswords(std::vector<std::string> texts, bool cancelAtEnd, int* prompts) {
        OnModal<TInputTextDlg>([texts, cancelAtEnd, prompts](TInputTextDlg* d) {
            ++*prompts;
            if (texts.empty()) {
                if (cancelAtEnd) QTest::mouseClick(d->Button2, Qt::LeftButton);
                return;
            }
            Keys(d->Edit1, QString::fromUtf8(texts.front().c_str()));
            auto rest = std::vector<std::string>(texts.begin() + 1, texts.end());
            if (!rest.empty() || cancelAtEnd) AnswerPasswords(rest, cancelAtEnd, prompts);
            QTest::mouseClick(d->Button1, Qt::LeftButton);
        });
    }
    static void ChooseFile(const std::string& path) {
        OnModal<QFileDialog>([path](QFileDialog* d) {
            d->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(d)->accept();
        });
    }
    static QListWidgetItem* ItemOf(controls::TXPListBox* list, const char* name) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().section(QLatin1Char(' '), 0, 0) == QString::fromUtf8(name))
                return list->item(i);
        return nullptr;
    }
    // Writes a new indicator through the manager's 新建 and the editor.
    void NewIndicator(TIndexManagerDlg& m, const char* name, const char* formula,
                      const char* password = nullptr) {
        OnModal<TIndexEditorDlg>([=](TIndexEditorDlg* d) {
            Keys(d->Edit1, QString::fromUtf8(name));
            if (password) {
                QTest::mouseClick(d->CheckBox1, Qt::LeftButton);
                Keys(d->Edit3, QString::fromUtf8(password));
            }
            TypeFormula(d, formula);
            QTest::mouseClick(d->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(m.Button3, Qt::LeftButton);
    }

    TempDir dir_;
    std::vector<std::string> boxes_;
    std::vector<std::string> notices_;
    int answer_ = plat::IDYES;
};

// A new indicator: a wrong formula shows its error with the faulty stretch selected, the fixed one saves,
// the manager lists it under "其它" (created for it), and the library files hold it once the manager
// closes.
TEST_F(IndexDialogs, WriteAnIndicatorFixItsErrorSaveItAndSeeItListed) {
    std::unique_ptr<TIndexManagerDlg> m(new TIndexManagerDlg(nullptr, IndexLibrary));
    m->show();
    Shot(m.get(), "indexmanager");
    bool checked = false;
    OnModal<TIndexEditorDlg>([&](TIndexEditorDlg* d) {
        Keys(d->Edit1, QStringLiteral("MYIND"));
        Keys(d->Edit2, QStringLiteral("我的指标"));
        TypeCell(d->StringGrid1, 1, 1, "N");
        TypeCell(d->StringGrid1, 2, 1, "1");
        TypeCell(d->StringGrid1, 3, 1, "100");
        TypeCell(d->StringGrid1, 4, 1, "10");
        TypeFormula(d, "A:MA(CLOSE,N)+*2;");
        QTest::mouseClick(d->Button3, Qt::LeftButton);
        EXPECT_FALSE(d->StaticText1->text().isEmpty());
        EXPECT_NE(d->StaticText1->text(), QStringLiteral("测试通过。"));
        const QTextCursor c = d->RichEdit1->textCursor();
        EXPECT_TRUE(c.hasSelection());
        EXPECT_EQ(c.selectionStart(), 14) << c.selectedText().toStdString();
        Shot(d, "indexeditor_error");
        // OK refuses while the error stands.
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        TypeFormula(d, "A:MA(CLOSE,N)*2;");
        QTest::mouseClick(d->Button3, Qt::LeftButton);
        EXPECT_EQ(d->StaticText1->text(), QStringLiteral("测试通过。"));
        Shot(d, "indexeditor");
        checked = true;
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(m->Button3, Qt::LeftButton);
    ASSERT_TRUE(checked);

    const CQzIndex* made = IndexLibrary.FindIndex("MYIND");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->formula, "A:MA(CLOSE,N)*2;");
    EXPECT_EQ(made->paramCount, 1u);
    EXPECT_EQ(made->params[0].defaultValue, 10);
    EXPECT_EQ(made->GetVariableCount(), 1) << "the library record is compiled";
    EXPECT_STREQ(made->description, Gbk("我的指标").c_str());
    const CQzIndexGroup* other = IndexLibrary.FindGroup(Gbk("其它").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->first, made);
    EXPECT_EQ(other->next, nullptr) << "其它 comes last";
    ASSERT_EQ(m->TreeView1->topLevelItemCount(), 3);
    EXPECT_EQ(m->TreeView1->topLevelItem(2)->child(0)->text(0), QStringLiteral("MYIND"));
    EXPECT_NE(ItemOf(m->ListBox1, "MYIND"), nullptr);
    EXPECT_NE(ItemOf(m->ListBox2, "MYIND"), nullptr);
    EXPECT_EQ(ItemOf(m->ListBox2, "MA"), nullptr) << "自编 lists no system indicator";
    EXPECT_TRUE(m->Changed());

    QTest::mouseClick(m->Button9, Qt::LeftButton); // 取消 still keeps what was done
    m.reset();
    IndexLibrary.WaitForSave();
    CQzIndexManager reread;
    reread.SetFilePaths(dir_.Path() + "/cfg/QzIndexS.dat", dir_.Path() + "/user/qzindexu.dat");
    EXPECT_TRUE(reread.Load());
    const CQzIndex* back = reread.FindIndex("MYIND");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->flags & INDEX_SYSTEM, 0u);
    EXPECT_NE(reread.FindIndex("MA"), nullptr);
}

// The export file of an indicator imports into a fresh user folder.
TEST_F(IndexDialogs, ExportAnIndicatorAndImportItIntoAFreshUserFolder) {
    const std::string file = dir_.Path() + "/mine";
    {
        TIndexManagerDlg m(nullptr, IndexLibrary);
        m.show();
        NewIndicator(m, "MYIND", "A:MA(CLOSE,5)*2;");
        ASSERT_NE(IndexLibrary.FindIndex("MYIND"), nullptr);
        m.TabControl1->SetTabIndex(1);
        m.ListBox1->clearSelection();
        ItemOf(m.ListBox1, "MYIND")->setSelected(true);
        ChooseFile(file);
        m.O1->trigger();
    }
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back(), "提示|共导出 1 个指标。  ");
    ASSERT_TRUE(std::filesystem::exists(file + ".qio")) << "the extension is added";
    IndexLibrary.WaitForSave();

    // Another user: the system indicators only.
    std::filesystem::create_directories(dir_.Path() + "/user2");
    std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user2/", dir_.Path().c_str());
    IndexLibrary.SetFilePaths(dir_.Path() + "/cfg/QzIndexS.dat", dir_.Path() + "/user2/qzindexu.dat");
    IndexLibrary.Clear();
    ASSERT_FALSE(IndexLibrary.Load()) << "no user file yet";
    ASSERT_EQ(IndexLibrary.FindIndex("MYIND"), nullptr);
    {
        TIndexManagerDlg m(nullptr, IndexLibrary);
        m.show();
        ChooseFile(file + ".qio");
        m.I1->trigger();
        EXPECT_EQ(boxes_.back(), "导入完毕|共导入 1 个指标。  ");
        EXPECT_NE(ItemOf(m.ListBox1, "MYIND"), nullptr) << "the lists are filled again";
    }
    IndexLibrary.WaitForSave();
    CQzIndexManager reread;
    reread.SetFilePaths(dir_.Path() + "/cfg/QzIndexS.dat", dir_.Path() + "/user2/qzindexu.dat");
    EXPECT_TRUE(reread.Load());
    const CQzIndex* back = reread.FindIndex("MYIND");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->formula, "A:MA(CLOSE,5)*2;");
}

// A protected indicator: its formula shows only after the password; the export skips it without one.
TEST_F(IndexDialogs, AProtectedIndicatorShowsNoFormulaWithoutItsPassword) {
    TIndexManagerDlg m(nullptr, IndexLibrary);
    m.show();
    NewIndicator(m, "SECRET", "S:CLOSE*3;", "Abc");
    CQzIndex* secret = IndexLibrary.FindIndex("SECRET");
    ASSERT_NE(secret, nullptr);
    EXPECT_TRUE(secret->flags & INDEX_PASSWORD);
    EXPECT_STREQ(secret->password, "Abc");

    // A wrong password is asked again; Cancel opens no editor.
    int prompts = 0;
    bool editorShown = false;
    AnswerPasswords({"wrong"}, true, &prompts);
    auto watching = OnModal<TIndexEditorDlg>([&](TIndexEditorDlg* d) {
        editorShown = true;
        d->reject();
    });
    EXPECT_FALSE(ModifyLibraryIndex(&m, secret));
    EXPECT_EQ(prompts, 2);
    EXPECT_FALSE(editorShown);
    *watching = false;

    // The right one (case ignored) opens the editor with the formula.
    prompts = 0;
    QString shown;
    AnswerPasswords({"aBC"}, false, &prompts);
    OnModal<TIndexEditorDlg>([&](TIndexEditorDlg* d) {
        shown = d->RichEdit1->toPlainText();
        EXPECT_TRUE(d->CheckBox1->isChecked());
        EXPECT_FALSE(d->Edit1->isEnabled()) << "the name of an existing indicator stays";
        d->reject();
    });
    EXPECT_FALSE(ModifyLibraryIndex(&m, secret));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(shown, QStringLiteral("S:CLOSE*3;"));

    // Exporting it without the password writes nothing.
    const std::string file = dir_.Path() + "/secret.qio";
    m.TabControl1->SetTabIndex(1);
    m.ListBox1->clearSelection();
    ItemOf(m.ListBox1, "SECRET")->setSelected(true);
    prompts = 0;
    ChooseFile(file);
    AnswerPasswords({}, true, &prompts);
    m.O1->trigger();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(boxes_.back(), "提示|没有导出任何指标。  ");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Modify announces a changed definition to the charts, and only that; delete sends its notice before the
// indicator goes; K and VOL stay.
TEST_F(IndexDialogs, ModifyAndDeleteAnnounceWhatTheChartsMustFollow) {
    TIndexManagerDlg m(nullptr, IndexLibrary);
    m.show();
    NewIndicator(m, "MINE", "M:CLOSE;");
    CQzIndex* mine = IndexLibrary.FindIndex("MINE");
    ASSERT_NE(mine, nullptr);
    // Only the description: no notice.
    OnModal<TIndexEditorDlg>([](TIndexEditorDlg* d) {
        Keys(d->Edit2, QStringLiteral("说明"));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(ModifyLibraryIndex(&m, mine));
    EXPECT_TRUE(notices_.empty());
    EXPECT_STREQ(mine->description, Gbk("说明").c_str());
    // The placement: a notice, posted.
    OnModal<TIndexEditorDlg>([](TIndexEditorDlg* d) {
        QTest::mouseClick(d->RadioButton3, Qt::LeftButton);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(ModifyLibraryIndex(&m, mine));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0], "MINE/posted");
    EXPECT_EQ(mine->flags & INDEX_PLACEMENT_MASK, 2u);
    // Only a parameter edited: the library record's compiled formula follows its text.
    OnModal<TIndexEditorDlg>([](TIndexEditorDlg* d) {
        TypeCell(d->StringGrid1, 1, 1, "P");
        TypeCell(d->StringGrid1, 3, 1, "9");
        TypeCell(d->StringGrid1, 4, 1, "3");
        TypeFormula(d, "M:CLOSE*P;");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(ModifyLibraryIndex(&m, mine));
    EXPECT_EQ(mine->paramCount, 1u);
    EXPECT_EQ(mine->GetVariableCount(), 1);
    EXPECT_EQ(notices_.size(), 2u);

    // The chart's formula command: the same editor on the library indicator of that name, saved at once.
    OnModal<TIndexEditorDlg>([](TIndexEditorDlg* d) {
        TypeFormula(d, "M:CLOSE*P+1;");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(EditLibraryIndexFormula(&m, "mine"));
    EXPECT_STREQ(mine->formula, "M:CLOSE*P+1;");
    IndexLibrary.WaitForSave();
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() + "/user/qzindexu.dat"));
    EXPECT_EQ(notices_.size(), 3u);

    // A system indicator asks first; No leaves it.
    answer_ = plat::IDNO;
    EXPECT_FALSE(ModifyLibraryIndex(&m, IndexLibrary.FindIndex("MA")));
    EXPECT_NE(boxes_.back().find("确定要修改系统指标吗"), std::string::npos);
    answer_ = plat::IDYES;
    EXPECT_FALSE(ModifyLibraryIndex(&m, IndexLibrary.FindIndex("K")));
    EXPECT_EQ(boxes_.back(), "提示|指标 K 不可修改。  ");

    // Delete from the list page: K stays selected with its message, MINE goes with a sent notice.
    m.TabControl1->SetTabIndex(1);
    m.ListBox1->clearSelection();
    ItemOf(m.ListBox1, "K")->setSelected(true);
    ItemOf(m.ListBox1, "MINE")->setSelected(true);
    QTest::mouseClick(m.Button5, Qt::LeftButton);
    EXPECT_EQ(boxes_.back(), "提示|指标 K 不可删除。  ");
    EXPECT_EQ(notices_.back(), "MINE/sent");
    EXPECT_EQ(IndexLibrary.FindIndex("MINE"), nullptr);
    EXPECT_EQ(ItemOf(m.ListBox1, "MINE"), nullptr);
    ASSERT_NE(ItemOf(m.ListBox1, "K"), nullptr);
    EXPECT_TRUE(ItemOf(m.ListBox1, "K")->isSelected());
    EXPECT_EQ(IndexLibrary.FindGroup(Gbk("其它").c_str())->count, 0u);
}

// Groups: a new one takes new indicators when selected; a deleted one hands its indicators to "其它".
TEST_F(IndexDialogs, GroupsAreMadeAndDeletedWithoutLosingIndicators) {
    TIndexManagerDlg m(nullptr, IndexLibrary);
    m.show();
    OnModal<TInputTextDlg>([](TInputTextDlg* d) {
        Keys(d->Edit1, QStringLiteral("趋势指标"));
        // The name exists: asked again.
        OnModal<TInputTextDlg>([](TInputTextDlg* d2) {
            Keys(d2->Edit1, QStringLiteral("我的"));
            QTest::mouseClick(d2->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    m.C1->trigger();
    EXPECT_EQ(boxes_.back(), "错误|同名的指标分组已经存在。  ");
    CQzIndexGroup* mineGroup = IndexLibrary.FindGroup(Gbk("我的").c_str());
    ASSERT_NE(mineGroup, nullptr);
    NewIndicator(m, "ONE", "X:C;");
    EXPECT_EQ(mineGroup->first, IndexLibrary.FindIndex("ONE")) << "the selected group takes it";

    // Delete 成交量: VOL moves to 其它, made for it.
    QTreeWidgetItem* volumeNode = m.TreeView1->topLevelItem(1);
    m.TreeView1->setCurrentItem(volumeNode);
    volumeNode->setSelected(true);
    m.D1->trigger();
    EXPECT_EQ(IndexLibrary.FindGroup(Gbk("成交量").c_str()), nullptr);
    const CQzIndexGroup* other = IndexLibrary.FindGroup(Gbk("其它").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->first->name, "VOL");
    EXPECT_EQ(IndexLibrary.GetIndexCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NE(IndexLibrary.GetIndexAt(i), nullptr);
    // 其它 itself cannot go.
    QTreeWidgetItem* otherNode = m.TreeView1->topLevelItem(m.TreeView1->topLevelItemCount() - 1);
    EXPECT_EQ(otherNode->text(0), QStringLiteral("其它"));
    m.TreeView1->setCurrentItem(otherNode);
    otherNode->setSelected(true);
    m.D1->trigger();
    EXPECT_EQ(boxes_.back(), "错误|分组“其它”不可删除。  ");
}

// The parameter checks of the editor, row by row.
TEST_F(IndexDialogs, TheEditorChecksEveryParameterRow) {
    struct Case {
        const char* name;
        const char* lo;
        const char* hi;
        const char* def;
        const char* message; // null: passes
    };
    const Case cases[] = {
        {"2X", "0", "1", "0",
         "参数 1 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {"X2", "0", "1", "0", nullptr},
        {"_X", "0", "1", "0", nullptr},
        {"周期", "0", "1", "0", nullptr},
        {"B", "5", "5", "5", nullptr},
        {"B", "5", "5", "6", "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
        {"B", "6", "5", "5", "错误。参数 1 的最小值必须小于等于最大值。  "},
    };
    TIndexEditorDlg d(nullptr);
    d.show();
    TypeFormula(&d, "A:CLOSE;");
    for (const Case& c : cases) {
        TypeCell(d.StringGrid1, 1, 1, c.name);
        TypeCell(d.StringGrid1, 2, 1, c.lo);
        TypeCell(d.StringGrid1, 3, 1, c.hi);
        TypeCell(d.StringGrid1, 4, 1, c.def);
        EXPECT_EQ(d.TestFormula(), c.message == nullptr) << c.name;
        EXPECT_EQ(d.StaticText1->text(), QString::fromUtf8(c.message ? c.message : "测试通过。")) << c.name;
    }
    // A repeated name, ignoring case.
    TypeCell(d.StringGrid1, 1, 1, "N");
    TypeCell(d.StringGrid1, 2, 1, "0");
    TypeCell(d.StringGrid1, 3, 1, "10");
    TypeCell(d.StringGrid1, 4, 1, "5");
    TypeCell(d.StringGrid1, 1, 3, "n");
    TypeCell(d.StringGrid1, 2, 3, "0");
    TypeCell(d.StringGrid1, 3, 3, "1");
    EXPECT_FALSE(d.TestFormula());
    EXPECT_EQ(d.StaticText1->text(), QStringLiteral("参数 3 名称与已有参数重复，请使用其它名称。  "));
    // Rows 1, 3 and 6 become rows 1 to 3.
    TypeCell(d.StringGrid1, 1, 3, "M");
    TypeCell(d.StringGrid1, 1, 6, "Q");
    TypeCell(d.StringGrid1, 3, 6, "2");
    EXPECT_TRUE(d.TestFormula());
    EXPECT_EQ(d.StringGrid1->Cells(1, 1), QStringLiteral("N"));
    EXPECT_EQ(d.StringGrid1->Cells(1, 2), QStringLiteral("M"));
    EXPECT_EQ(d.StringGrid1->Cells(1, 3), QStringLiteral("Q"));
    EXPECT_EQ(d.StringGrid1->Cells(3, 3), QStringLiteral("2"));
    EXPECT_EQ(d.StringGrid1->Cells(1, 6), QString());
    // An empty formula is refused without compiling.
    TypeFormula(&d, "");
    EXPECT_FALSE(d.TestFormula());
    EXPECT_EQ(d.StaticText1->text(), QStringLiteral("指标公式不能为空。"));
    // A new indicator needs a free name.
    TypeFormula(&d, "A:CLOSE;");
    Keys(d.Edit1, QStringLiteral("ma"));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(boxes_.back(), "错误|指标名称已被占用，请使用其它名称。  ");
    EXPECT_TRUE(d.isVisible());
    // The formula window's menu offers what applies to its text and selection.
    d.RichEdit1->moveCursor(QTextCursor::End);
    d.PopupMenu1Popup();
    EXPECT_FALSE(d.N1->isEnabled());
    EXPECT_FALSE(d.N6->isEnabled());
    EXPECT_TRUE(d.N8->isEnabled());
    d.RichEdit1->selectAll();
    d.PopupMenu1Popup();
    EXPECT_TRUE(d.N1->isEnabled());
    EXPECT_TRUE(d.N3->isEnabled());
    EXPECT_FALSE(d.N8->isEnabled()) << "all is selected already";
    // A larger dialog gives the formula window the room.
    const int formulaWidth = d.RichEdit1->width();
    d.resize(900, 600);
    EXPECT_EQ(d.RichEdit1->width(), formulaWidth + 250);
    EXPECT_EQ(d.Button2->geometry().right(), 900 - 9);
    EXPECT_EQ(d.Button1->y(), 600 - 35);
    // The overlay box follows the placement.
    QTest::mouseClick(d.RadioButton2, Qt::LeftButton);
    EXPECT_TRUE(d.CheckBox2->isVisible());
    QTest::mouseClick(d.CheckBox2, Qt::LeftButton);
    QTest::mouseClick(d.RadioButton1, Qt::LeftButton);
    EXPECT_FALSE(d.CheckBox2->isVisible());
    EXPECT_FALSE(d.CheckBox2->isChecked());
}

// The picker inserts names exactly, with the caret where the first argument goes; colours go in as
// ,COLORBBGGRR.
TEST_F(IndexDialogs, FunctionsAndColoursAreInsertedAtTheCaret) {
    TIndexEditorDlg d(nullptr);
    d.show();
    auto pick = [&](int category, const char* name) {
        OnModal<TIndexFunctionDlg>([=](TIndexFunctionDlg* f) {
            f->ListBox1->setCurrentRow(category);
            for (int i = 0; i < f->ListBox2->count(); ++i)
                if (f->ListBox2->item(i)->text().section(QLatin1Char(' '), 0, 0) == QString::fromUtf8(name))
                    f->ListBox2->setCurrentRow(i);
            EXPECT_STREQ(f->Picked().name, name);
            if (std::strcmp(name, "SAR_XEMO") == 0) Shot(f, "indexfunction");
            QTest::mouseClick(f->Button1, Qt::LeftButton);
        });
        TypeFormula(&d, "");
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        return std::make_pair(d.RichEdit1->toPlainText(), d.RichEdit1->textCursor().position());
    };
    EXPECT_EQ(pick(7, "SAR_XEMO"), std::make_pair(QStringLiteral("SAR_XEMO(,,)"), 9));
    EXPECT_EQ(pick(0, "MA"), std::make_pair(QStringLiteral("MA(,)"), 3));
    EXPECT_EQ(pick(4, "COLORSTICK"), std::make_pair(QStringLiteral(",COLORSTICK"), 11));
    EXPECT_EQ(pick(4, "DRAWTEXT"), std::make_pair(QStringLiteral("DRAWTEXT(,,'')"), 9));
    EXPECT_EQ(pick(9, "AND"), std::make_pair(QStringLiteral(" AND "), 5));
    EXPECT_EQ(pick(4, "REFLINE"), std::make_pair(QStringLiteral("REFLINE:;"), 8));

    OnModal<QColorDialog>([](QColorDialog* c) {
        c->setCurrentColor(QColor(255, 0, 0));
        c->accept();
    });
    TypeFormula(&d, "A:C");
    QTest::mouseClick(d.Button5, Qt::LeftButton);
    EXPECT_EQ(d.RichEdit1->toPlainText(), QStringLiteral("A:C,COLOR0000FF"));
}

// The picker's categories and help texts.
TEST_F(IndexDialogs, ThePickerListsEachCategoryWithItsHelp) {
    TIndexFunctionDlg f(nullptr);
    f.show();
    EXPECT_EQ(f.ListBox2->count(), static_cast<int>(GetFunctionCount() + GetIndexHelpCount()));
    EXPECT_EQ(GetFunctionCount(), 100u);
    f.ListBox1->setCurrentRow(9);
    EXPECT_EQ(f.ListBox2->count(), 15);
    f.ListBox1->setCurrentRow(4);
    EXPECT_EQ(f.ListBox2->count(), 29);
    // The list is sorted; the first line is picked and its help shown.
    EXPECT_TRUE(f.ListBox2->item(0)->isSelected());
    EXPECT_STREQ(f.Picked().name, "ALIGN");
    // A long first help line is cut in the list and whole in the help box.
    f.ListBox1->setCurrentRow(0);
    for (int i = 0; i < f.ListBox2->count(); ++i) {
        const std::string line = plat::Utf8ToGbk(f.ListBox2->item(i)->text().toStdString());
        EXPECT_LE(line.size(), 16u + 47u) << line;
    }
    IndexFunctionInfo info;
    ASSERT_TRUE(FindIndexHelp("DRAWSL", &info));
    EXPECT_EQ(info.category, FUNC_CAT_DRAW);
    EXPECT_EQ(info.maxArgs, 5);
    f.ListBox1->setCurrentRow(4);
    for (int i = 0; i < f.ListBox2->count(); ++i)
        if (f.ListBox2->item(i)->text().startsWith(QStringLiteral("DRAWSL "))) f.ListBox2->setCurrentRow(i);
    EXPECT_TRUE(f.Memo1->toPlainText().startsWith(QStringLiteral("绘制斜线。\n用法：DRAWSL(CON,P,S,LEN,D)")));
    // Clicking the shown category again keeps the selection.
    const int row = f.ListBox2->currentRow();
    f.ListBox1Click();
    EXPECT_EQ(f.ListBox2->currentRow(), row);
}

// The parameter dialog on a chart's copy: out-of-range values corrected on No, defaults restored,
// saved for the chart's period.
TEST_F(IndexDialogs, TheParameterDialogChecksAndSavesTheChartsValues) {
    CQzIndex copy;
    ASSERT_TRUE(IndexLibrary.GetIndexCopy("MA", &copy));
    copy.AddParam(Param("LONGNAME", 0, 50, 20));
    bool shown = false;
    OnModal<TIndexParamDlg>([&](TIndexParamDlg* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("MA 指标参数（日线）"));
        EXPECT_FALSE(d->Edit[2]->isVisible());
        EXPECT_EQ(d->Edit[0]->text(), QStringLiteral("5"));
        EXPECT_EQ(d->Edit[0]->geometry().right(), d->Edit[2]->geometry().right());
        Shot(d, "indexparam");
        QTest::mouseClick(d->Button3, Qt::LeftButton);
        EXPECT_EQ(d->Edit[1]->text(), QStringLiteral("20"));
        d->Edit[0]->clear();
        Keys(d->Edit[0], QStringLiteral("300"));
        d->Edit[1]->clear();
        Keys(d->Edit[1], QStringLiteral("30"));
        answer_ = plat::IDNO;
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    bool all = true;
    EXPECT_TRUE(RunIndexParamDialog(nullptr, &copy, 8, &all));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(all);
    // What the chart's command does next.
    copy.SaveParamValues(8);
    EXPECT_EQ(boxes_.back(), "警告|参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。");
    EXPECT_EQ(copy.params[0].value, 250);
    EXPECT_EQ(copy.params[1].value, 30);
    EXPECT_EQ(IndexLibrary.FindIndex("MA")->params[0].value, 5) << "the library keeps its values";
    // Saved for the day period only.
    CQzIndex other;
    ASSERT_TRUE(IndexLibrary.GetIndexCopy("MA", &other));
    other.LoadParamValues(8);
    EXPECT_EQ(other.params[0].value, 250);
    other.LoadParamValues(4);
    EXPECT_EQ(other.params[0].value, 5);

    // Cancel keeps the values; an empty value is refused.
    OnModal<TIndexParamDlg>([](TIndexParamDlg* d) {
        d->Edit[0]->clear();
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(d->Button2, Qt::LeftButton);
    });
    EXPECT_FALSE(RunIndexParamDialog(nullptr, &copy, 8, &all));
    EXPECT_EQ(boxes_.back(), "错误|参数值不能留空。  ");
    EXPECT_EQ(copy.params[0].value, 250);

    // Without parameters: the one line and OK.
    CQzIndex plain;
    ASSERT_TRUE(IndexLibrary.GetIndexCopy("VOL", &plain));
    OnModal<TIndexParamDlg>([](TIndexParamDlg* d) {
        EXPECT_EQ(d->Label[0]->text(), QStringLiteral("此指标无需设置参数。"));
        EXPECT_TRUE(d->Button1->isVisible());
        EXPECT_FALSE(d->Button2->isVisible());
        EXPECT_FALSE(d->Button3->isVisible());
        EXPECT_FALSE(d->CheckBox1->isVisible());
        Shot(d, "indexparam_none");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_FALSE(RunIndexParamDialog(nullptr, &plain, 8, &all));
    // Unchanged values ticked for every period: confirmed, for all periods.
    OnModal<TIndexParamDlg>([](TIndexParamDlg* d) {
        QTest::mouseClick(d->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(RunIndexParamDialog(nullptr, &copy, 8, &all));
    EXPECT_TRUE(all);
}

// Reference lines: numbers read out of the cells, repeated values and empty cells dropped.
TEST_F(IndexDialogs, TheReferenceLineDialogReplacesTheChartsLines) {
    struct Cell {
        const char* text;
        bool taken;
        double value;
        int decimals;
    };
    const Cell cells[] = {
        {"12.50", true, 12.5, 2}, {"-3", true, -3, 0}, {"约 80 点", true, 80, 0}, {"-", true, 0, 0},
        {".", true, 0, 0},        {"", false, 0, 0},   {"abc", false, 0, 0},      {"+7.25x", true, 7.25, 2},
    };
    for (const Cell& c : cells) {
        double v = -1;
        int d = -1;
        EXPECT_EQ(ParseRefLineCell(QString::fromUtf8(c.text), &v, &d), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(d, c.decimals) << c.text;
        }
    }

    CQzIndex copy;
    ASSERT_TRUE(IndexLibrary.GetIndexCopy("MA", &copy));
    copy.AddRefLine(20, 0);
    OnModal<TIndexRefLineDlg>([](TIndexRefLineDlg* d) {
        EXPECT_EQ(d->StringGrid1->Cells(1, 1), QStringLiteral("20"));
        EXPECT_EQ(d->StringGrid2->Cells(0, 8), QStringLiteral("  16"));
        TypeCell(d->StringGrid1, 1, 2, "80.5", Qt::Key_Tab);
        TypeCell(d->StringGrid2, 1, 1, "20", Qt::Key_Tab);
        Shot(d, "indexrefline");
        // Enter in a cell being edited takes the cell and closes with OK.
        TypeCell(d->StringGrid2, 1, 3, "-10", Qt::Key_Return);
    });
    EXPECT_TRUE(RunIndexRefLineDialog(nullptr, &copy));
    ASSERT_EQ(copy.refLineCount, 3u);
    EXPECT_EQ(copy.refLines[0].value, 20);
    EXPECT_EQ(copy.refLines[1].value, 80.5);
    EXPECT_EQ(copy.refLines[1].decimals, 1u);
    EXPECT_EQ(copy.refLines[2].value, -10);
    // Cancel changes nothing.
    OnModal<TIndexRefLineDlg>([](TIndexRefLineDlg* d) {
        TypeCell(d->StringGrid1, 1, 1, "", Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible()) << "Escape in a cell cancels";
    });
    EXPECT_FALSE(RunIndexRefLineDialog(nullptr, &copy));
    EXPECT_EQ(copy.refLineCount, 3u);
}

} // namespace
