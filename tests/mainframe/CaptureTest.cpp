// The screen capture: a rectangle dragged over a known screen image is saved as a valid bitmap file, an
// existing file is replaced only when the user says so and only by a complete new one, a failed write
// says so.
#include "mainframe/Capture.h"

#include "platform/MessageBox.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A screen image where every pixel tells its place: red = x, green = y, blue = x + y.
QImage KnownScreen() {
    QImage img(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return img;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        plat::SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return answer;
        });
        dlg = std::make_unique<TCaptureDlg>(nullptr, KnownScreen());
        dlg->AskFileName = [this](std::string* ext) {
            ++asked;
            *ext = extension;
            return names.empty() ? std::string() : names[std::min<size_t>(asked - 1, names.size() - 1)];
        };
    }
    void TearDown() override { plat::SetMessageBoxHook({}); }

    // Drags from one point to another with the left button.
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(dlg.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(dlg.get(), (from + to) / 2);
        QTest::mouseMove(dlg.get(), to);
        QTest::mouseRelease(dlg.get(), Qt::LeftButton, Qt::NoModifier, to);
    }
    std::string Path(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }

    QTemporaryDir dir;
    std::unique_ptr<TCaptureDlg> dlg;
    std::vector<std::string> boxes, names;
    std::string extension = ".bmp";
    int answer = plat::IDYES;
    size_t asked = 0;
};

TEST_F(CaptureTest, ARectangleDraggedBackwardsIsSavedAsAValidBitmap) {
    dlg->show();
    Drag(QPoint(110, 90), QPoint(20, 10));
    ASSERT_EQ(dlg->Selected(), 1);
    EXPECT_EQ(dlg->Band(), QRect(QPoint(20, 10), QPoint(110, 90))) << "normalised on release";
    dlg->grab().save(QStringLiteral(XEMO_SHOT_DIR "/capture.png"));

    // The typed name without its extension gets it.
    names = {Path("shot")};
    QTest::mouseDClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const std::string bmp = ReadAll(Path("shot.bmp"));
    // The inside of the frame: 89 x 79 pixels from (21, 11).
    const uint32_t width = 89, height = 79, row = ((width * 24 + 31) / 32) * 4;
    ASSERT_EQ(bmp.size(), 54 + row * height);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
    EXPECT_EQ(Le(bmp, 6, 4), 0u);
    EXPECT_EQ(Le(bmp, 10, 4), 54u);
    EXPECT_EQ(Le(bmp, 14, 4), 40u);
    EXPECT_EQ(Le(bmp, 18, 4), width);
    EXPECT_EQ(Le(bmp, 22, 4), height);
    EXPECT_EQ(Le(bmp, 26, 2), 1u);
    EXPECT_EQ(Le(bmp, 28, 2), 24u);
    EXPECT_EQ(Le(bmp, 30, 4), 0u) << "no compression";
    // The top-left pixel of the cut is the last row's first: blue, green, red of screen pixel (21, 11).
    const size_t at = 54 + static_cast<size_t>(height - 1) * row;
    EXPECT_EQ(static_cast<uint8_t>(bmp[at]), 32);
    EXPECT_EQ(static_cast<uint8_t>(bmp[at + 1]), 11);
    EXPECT_EQ(static_cast<uint8_t>(bmp[at + 2]), 21);
    // And the bottom-right one, the first row's last: screen pixel (109, 89).
    const size_t last = 54 + 3 * (width - 1);
    EXPECT_EQ(static_cast<uint8_t>(bmp[last]), (109 + 89) % 256);
    EXPECT_EQ(static_cast<uint8_t>(bmp[last + 1]), 89);
    EXPECT_EQ(static_cast<uint8_t>(bmp[last + 2]), 109);
    // The file reads back as the same picture.
    QImage back(QString::fromStdString(Path("shot.bmp")));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixel(0, 0), KnownScreen().pixel(21, 11));
}

TEST_F(CaptureTest, AClickMakesNoRectangleAndADoubleClickWithoutOneOnlyHidesThePanel) {
    dlg->show();
    QTest::mouseClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(dlg->Selected(), 0);
    QTest::mouseDClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(asked, 0u);
    EXPECT_FALSE(dlg->StatPanel()->isVisible());
    EXPECT_TRUE(dlg->isVisible());
    // Esc gives up.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(CaptureTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string old = Path("old.bmp");
    { std::ofstream(old, std::ios::binary) << "the old picture"; }
    Drag(QPoint(10, 10), QPoint(50, 40));
    // No: the save dialog comes again; cancelled there, nothing changes and the rectangle stays.
    answer = plat::IDNO;
    names = {old, ""};
    dlg->SaveSelection();
    EXPECT_EQ(asked, 2u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "文件 " + old + " 已存在，覆盖吗？  ");
    EXPECT_EQ(ReadAll(old), "the old picture");
    EXPECT_EQ(dlg->Selected(), 1);
    // Yes: replaced by the whole new picture.
    answer = plat::IDYES;
    asked = 0;
    names = {old};
    dlg->SaveSelection();
    EXPECT_EQ(ReadAll(old).substr(0, 2), "BM");
    EXPECT_EQ(QImage(QString::fromStdString(old)).size(), QSize(39, 29));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.bmp"}) << "no temporary file left";
}

TEST_F(CaptureTest, AFailedWriteSaysSoAndOtherFormatsGoThroughTheImageWriter) {
    Drag(QPoint(10, 10), QPoint(50, 40));
    names = {Path("missing-folder/shot")};
    dlg->SaveSelection();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "无法写入文件，保存图片失败。  ");
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    boxes.clear();
    SetUp(); // a new dialog
    extension = ".png";
    Drag(QPoint(10, 10), QPoint(50, 40));
    names = {Path("shot.PNG")};
    dlg->SaveSelection();
    EXPECT_TRUE(boxes.empty());
    const QImage back(QString::fromStdString(Path("shot.PNG")), "png");
    ASSERT_FALSE(back.isNull()) << "the typed extension in capitals is kept";
    EXPECT_EQ(back.pixel(0, 0), KnownScreen().pixel(11, 11));
}

} // namespace
