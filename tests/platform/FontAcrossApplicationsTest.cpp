// Fonts kept across the end of the application and the start of another in the same process (the
// program's entry run again): a text measured or drawn under the first application is drawn under the
// next, pixel for pixel as a font made under the next draws it.
//
// This program starts and ends its applications itself: it has its own entry, without the test
// application that the other test programs share.
#include "platform/Canvas.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace plat;

namespace {

void UnderAnApplication(const std::function<void()>& run) {
    int argc = 1;
    char name[] = "font_across_applications";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    run();
}

QImage Drawn(const Font& font, const std::string& gbk) {
    QImage img(200, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    Canvas c(&img);
    c.SelectFont(font);
    c.SetBkMode(BK_TRANSPARENT);
    c.SetTextColor(Rgb(200, 0, 0));
    c.TextOut(3, 5, gbk);
    return img;
}

struct Case {
    const char* what;
    std::string before; // measured under the first application
    bool drawnBefore;   // and drawn there too
    std::string after;  // drawn under the next
};

TEST(FontAcrossApplications, TextsShapedUnderOneApplicationAreDrawnUnderTheNext) {
    const Case cases[] = {
        {"a price measured, then drawn", "71740 +0.15%", false, "71740 +0.15%"},
        {"a price drawn, then drawn again", "71740 +0.15%", true, "71740 +0.15%"},
        {"figures measured, other figures drawn", "12:30", false, "-98.76%"},
        {"Chinese measured, then drawn", "\xD7\xEE\xD0\xC2:", false, "\xD7\xEE\xD0\xC2:"},
        {"Chinese drawn, figures drawn", "\xD7\xEE\xD0\xC2:", true, "3456.5"},
    };
    for (const Case& k : cases) {
        for (const FontSpec& spec : {FontSpec{"宋体", -16}, FontSpec{"Tahoma", 16, 700}}) {
            Font kept;
            UnderAnApplication([&] {
                kept = CreateFont(spec);
                EXPECT_GT(TextExtent(kept, k.before).cx, 0) << k.what;
                if (k.drawnBefore) Drawn(kept, k.before);
            });
            UnderAnApplication([&] {
                const Font fresh = CreateFont(spec);
                const QImage expected = Drawn(fresh, k.after);
                ASSERT_NE(expected, Drawn(fresh, "")) << "the text sets pixels";
                EXPECT_EQ(Drawn(kept, k.after), expected) << k.what << " in " << spec.face;
                EXPECT_EQ(TextExtent(kept, k.after).cx, TextExtent(fresh, k.after).cx) << k.what;
            });
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
