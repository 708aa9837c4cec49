/*
 * Asks for a text label's wording, font and colour and stores them directly in the caller's TLine.
 * The constructor first resets the line's font fields to defaults, the font button overwrites
 * them, and confirming copies the text and measures it with whatever font is then set. Because
 * nothing is buffered, cancelling leaves the changed font fields in the line, so a caller has to
 * go by the returned bool. The line must outlive the dialog, which holds only a reference to it.
 */
#include "chart/lines/Textline.h"

#include "chart/lines/Line.h"
#include "controls/Xpbutton.h"
#include "foundation/BaseLib.h"
#include "platform/Text.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QScreen>

#include <cstring>

TTextLineDlg::TTextLineDlg(TLine& line, QWidget* parent) : QDialog(parent), line_(line) {
    setObjectName("TextLineDlg");
    setWindowTitle(QString::fromUtf8("请输入文字"));
    QFont f(QString::fromUtf8("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(293, 82);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(9, 10, 274, 21);
    Edit1->setMaxLength(255);
    Button1 = new controls::TXPButton(QString::fromUtf8("确定"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(118, 46, 75, 25);
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QString::fromUtf8("取消"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(208, 46, 75, 25);
    Button3 = new controls::TXPButton(QString::fromUtf8("字体(&F)"), this);
    Button3->setObjectName("Button3");
    Button3->setGeometry(9, 46, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // A new label: Tahoma 15, plain, in the colour that shows on the chart's background.
    line_.FontSize = 15;
    line_.FontStyle = 0;
    const uint32_t b = LineColorSlot(1);
    // Weighted brightness on a scale of 0 to 255000, as the weights sum to 1000; 128000 is about
    // the middle. A pure red background gives 76245 and white text, pure green 149685 and black
    // text.
    const int lum = 299 * plat::RedOf(b) + 587 * plat::GreenOf(b) + 114 * plat::BlueOf(b);
    line_.Color = lum >= 128000 ? 0x000000 : 0xFFFFFF;
    std::memset(line_.FontName, 0, sizeof(line_.FontName));
    std::strcpy(line_.FontName, "Tahoma");

    FontDialog = [this](QFont* font, QColor* color) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, *font, this);
        // Cancelling the font step drops the whole choice, while cancelling the colour step below
        // keeps the new font with the old colour and still counts as success.
        if (!ok) return false;
        *font = chosen;
        const QColor c = QColorDialog::getColor(*color, this);
        if (c.isValid()) *color = c;
        return true;
    };
    if (QScreen* s = QApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

void TTextLineDlg::Button1Click() {
    const std::string gbk = plat::Utf8ToGbk(Edit1->text().toStdString());
    const int n = CopyAnsiString(gbk, line_.Text, sizeof(line_.Text));
    // Empty text closes the dialog as cancelled, so no label without characters is accepted.
    if (n <= 0 || !line_.Text[0]) {
        reject();
        return;
    }
    plat::FontSpec spec;
    spec.face = line_.FontName;
    spec.height = line_.FontSize;
    spec.weight = line_.FontStyle & 1 ? 700 : 400;
    spec.italic = line_.FontStyle & 2;
    spec.underline = line_.FontStyle & 4;
    spec.strikeOut = line_.FontStyle & 8;
    plat::Size size = plat::TextExtent(plat::CreateFont(spec), line_.Text);
    // Slanted glyphs can lean past the measured width, so half the font size is added: 7 pixels at
    // size 15.
    if (line_.FontStyle & 2) size.cx += std::abs(line_.FontSize) / 2;
    line_.TextWidth = size.cx;
    line_.TextHeight = size.cy;
    accept();
}

void TTextLineDlg::Button3Click() {
    QFont font(QString::fromUtf8(line_.FontName));
    font.setPixelSize(std::max(1, std::abs(line_.FontSize)));
    font.setBold(line_.FontStyle & 1);
    font.setItalic(line_.FontStyle & 2);
    font.setUnderline(line_.FontStyle & 4);
    font.setStrikeOut(line_.FontStyle & 8);
    const uint32_t c = line_.Color;
    QColor color(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
    if (!FontDialog || !FontDialog(&font, &color)) return;
    // A font chosen in points has a pixelSize of -1; its point size is then converted at 96 dots
    // per inch, 12 points becoming 16 pixels.
    line_.FontSize = LabelFontSize(font.pixelSize() > 0 ? font.pixelSize() : font.pointSize() * 4 / 3);
    line_.FontStyle = (font.bold() ? 1u : 0u) | (font.italic() ? 2u : 0u) | (font.underline() ? 4u : 0u) |
                      (font.strikeOut() ? 8u : 0u);
    line_.Color = plat::Rgb(color.red(), color.green(), color.blue());
    std::memset(line_.FontName, 0, sizeof(line_.FontName));
    CopyAnsiString(plat::Utf8ToGbk(font.family().toStdString()), line_.FontName, sizeof(line_.FontName));
}

bool RunTextLineDialog(TLine& line) {
    TTextLineDlg dlg(line, QApplication::activeWindow());
    const int r = dlg.exec();
    return r == QDialog::Accepted;
}
