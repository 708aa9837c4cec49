// Message boxes: the hook answers for tests; a real box returns the pressed button.
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(MessageBoxTest, HookAnswersWithoutShowingABox) {
    std::string seenText, seenTitle;
    uint32_t seenStyle = 0;
    plat::SetMessageBoxHook([&](const std::string& text, const std::string& title, uint32_t style) {
        seenText = text;
        seenTitle = title;
        seenStyle = style;
        return plat::IDNO;
    });
    EXPECT_EQ(plat::MessageBox(0, "是否重新连接？", plat::kTitleError, plat::MB_YESNO | plat::MB_ICONERROR),
              plat::IDNO);
    plat::SetMessageBoxHook({});
    EXPECT_EQ(seenText, "是否重新连接？");
    EXPECT_EQ(seenTitle, "错误");
    EXPECT_EQ(seenStyle, static_cast<uint32_t>(plat::MB_YESNO | plat::MB_ICONERROR));
}

TEST(MessageBoxTest, RealBoxShowsTitleAndReturnsPressedButton) {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            if (b->text().startsWith(QString::fromUtf8("是"))) b->click();
    });
    EXPECT_EQ(plat::MessageBox(0, "text", plat::kTitleWarning,
                               plat::MB_YESNO | plat::MB_ICONWARNING | plat::MB_TOPMOST),
              plat::IDYES);
    EXPECT_EQ(title, QString::fromUtf8("警告"));
    EXPECT_EQ(icon, QMessageBox::Warning);
}

} // namespace
