/*
 * Lets the user cut a rectangle out of a still picture of the screen and save it. The work has two
 * phases told apart by selected_: while it is 0, a left drag draws a rectangle from left_/top_ to
 * dragEnd_ and the release fixes it; afterwards hovering picks an edge into edge_ and a drag moves
 * that edge. A double click passes the inside through AskFileName and WriteImage. The pixels come
 * from snapshot_ and not from the live screen, so the help panel and the drawn frame stay out of
 * the saved file.
 */
#include "Capture.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Stores the lowest byte first: v = 0x1234 with bytes = 2 gives 0x34, then 0x12. The vector must
// already reach at + bytes, since it is not grown here.
void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kErrorBox = plat::MB_ICONERROR | plat::MB_TOPMOST;

// The save dialog's formats: the bitmap always; the others when the image writer has them.
struct Format {
    // This text is also the key by which AskFileName finds the chosen extension, so each filter
    // has to differ from the others.
    const char* filter;
    const char* extension;
    // Null for the bitmap, which EncodeBmp24 encodes without Qt's image writers.
    const char* writer;
};
constexpr Format kFormats[] = {{"PNG(*.PNG) 推荐选用的格式 (*.png)", ".png", "png"},
                               {"JPG(*.JPG) (*.jpg)", ".jpg", "jpg"},
                               {"位图(*.BMP) (*.bmp)", ".bmp", nullptr},
                               {"GIF(*.GIF) (*.gif)", ".gif", "gif"}};

bool Writable(const Format& f) {
    return !f.writer || QImageWriter::supportedImageFormats().contains(f.writer);
}

} // namespace

std::vector<uint8_t> EncodeBmp24(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const uint32_t width = static_cast<uint32_t>(rgb.width()), height = static_cast<uint32_t>(rgb.height());
    // Rounds the row up to whole 32-bit words: 5 pixels are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes, of which 15 hold pixels.
    const uint32_t rowSize = ((width * 24 + 31) / 32) * 4;
    const uint32_t imageSize = rowSize * height;
    // The zero fill also supplies the row padding and the header fields that are not written
    // below.
    std::vector<uint8_t> out(54 + static_cast<size_t>(imageSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, imageSize + 54, 4);
    PutLe(out, 10, 54, 4);
    PutLe(out, 14, 40, 4);
    PutLe(out, 18, width, 4);
    PutLe(out, 22, height, 4); // positive: the rows run bottom-up
    PutLe(out, 26, 1, 2);
    PutLe(out, 28, 24, 2);
    PutLe(out, 34, imageSize, 4);
    for (uint32_t y = 0; y < height; ++y) {
        // File row 0 is the bottom of the picture: with height 3, y = 0 reads image row 2.
        const uchar* src = rgb.constScanLine(static_cast<int>(height - 1 - y));
        uint8_t* dst = out.data() + 54 + static_cast<size_t>(y) * rowSize;
        for (uint32_t x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2]; // blue, green, red
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

TCaptureDlg::TCaptureDlg(QWidget* owner, QImage snapshot) : QDialog(owner), snapshot_(std::move(snapshot)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The grab happens before this dialog is shown, so the dialog is not in its own picture.
    if (snapshot_.isNull())
        if (QScreen* screen = QGuiApplication::primaryScreen()) snapshot_ = screen->grabWindow(0).toImage();
    setGeometry(0, 0, std::max(1, snapshot_.width()), std::max(1, snapshot_.height()));
    setCursor(Qt::CrossCursor);
    // Without tracking, moves arrive only while a button is down, and neither the coordinates nor
    // the edge under the pointer would follow.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    statPanel_ = new QWidget(this);
    statPanel_->setAutoFillBackground(true);
    QPalette pal = statPanel_->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::WindowText, Qt::white);
    statPanel_->setPalette(pal);
    statPanel_->setFont(QFont(U("宋体"), 12));
    auto* box = new QVBoxLayout(statPanel_);
    box->setContentsMargins(6, 6, 6, 6);
    box->addWidget(new QLabel(U("按下鼠标左键并移动，可选择截图范围。"), statPanel_));
    auto* hint = new QLabel(
        U("截图框出现后，拖动边框可调整其大小。双击鼠标左键保存图片，按下 “ESC”键或鼠标右键放弃。"),
        statPanel_);
    hint->setWordWrap(true);
    box->addWidget(hint);
    auto* row = new QWidget(statPanel_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(U("当前鼠标位置：X="), row));
    pX_ = new QLabel(row);
    line->addWidget(pX_);
    line->addWidget(new QLabel(U("Y="), row));
    pY_ = new QLabel(row);
    line->addWidget(pY_);
    line->addStretch();
    box->addWidget(row);
    statPanel_->setFixedWidth(328);
    statPanel_->adjustSize();
    statPanel_->move(0, 0);

    AskFileName = [this](std::string* extension) -> std::string {
        QStringList filters;
        std::vector<const Format*> offered;
        for (const Format& f : kFormats)
            if (Writable(f)) {
                filters << U(f.filter);
                offered.push_back(&f);
            }
        QString chosen;
        // The dialog's own overwrite question is off because SaveSelection may still append an
        // extension and asks about the final path itself.
        const QString name = QFileDialog::getSaveFileName(this, U("保存图片"), QStringLiteral("."),
                                                          filters.join(QStringLiteral(";;")), &chosen,
                                                          QFileDialog::DontConfirmOverwrite);
        if (name.isEmpty()) return {};
        *extension = ".bmp";
        for (const Format* f : offered)
            if (chosen == U(f->filter)) *extension = f->extension;
        return name.toStdString();
    };
}

void TCaptureDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, snapshot_);
    if (!dragging_ && !selected_) return;
    // A first drag may run up or left, so its corners are sorted for drawing only; left_ and top_
    // stay where the press was.
    const QRect band = selected_ ? Band() : QRect(QPoint(left_, top_), dragEnd_).normalized();
    // Visible on any snapshot: a white dashed line over a black one.
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(band);
    p.setPen(QPen(Qt::white, 2, Qt::DashLine));
    p.drawRect(band);
}

void TCaptureDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) reject();
}

void TCaptureDlg::Normalize() {
    if (left_ > right_) std::swap(left_, right_);
    if (top_ > bottom_) std::swap(top_, bottom_);
}

void TCaptureDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        reject();
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    pressAt_ = e->position().toPoint();
    if (!selected_) {
        left_ = pressAt_.x();
        top_ = pressAt_.y();
        dragEnd_ = pressAt_;
    }
    dragging_ = true;
}

void TCaptureDlg::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    const int x = at.x(), y = at.y();
    // The panel keeps out of the pointer's way.
    if (x < width() / 2 && y < height() / 2 && panelAt_ == 0) {
        statPanel_->move(width() - statPanel_->width(), height() - statPanel_->height());
        panelAt_ = 1;
    } else if (x >= width() / 2 && y >= height() / 2 && panelAt_ == 1) {
        statPanel_->move(0, 0);
        panelAt_ = 0;
    }
    pX_->setText(QString::number(x));
    pY_->setText(QString::number(y));
    const bool held = e->buttons() & Qt::LeftButton;
    // The edge is picked only while the left button is up, so a drag does not switch to another
    // edge it passes. An edge can be grabbed within 4 pixels on either side: with top_ at 100, y
    // from 96 to 104 counts. The tests run top, bottom, left, right, so just inside a corner the
    // horizontal edge wins.
    if (selected_ && !held) {
        if (x > left_ && x < right_ && y >= top_ - 4 && y <= top_ + 4) {
            edge_ = 0;
            setCursor(Qt::SizeVerCursor);
        } else if (x > left_ && x < right_ && y >= bottom_ - 4 && y <= bottom_ + 4) {
            edge_ = 1;
            setCursor(Qt::SizeVerCursor);
        } else if (y > top_ && y < bottom_ && x >= left_ - 4 && x <= left_ + 4) {
            edge_ = 2;
            setCursor(Qt::SizeHorCursor);
        } else if (y > top_ && y < bottom_ && x >= right_ - 4 && x <= right_ + 4) {
            edge_ = 3;
            setCursor(Qt::SizeHorCursor);
        } else {
            setCursor(x > left_ && x < right_ && y > top_ && y < bottom_ ? Qt::SizeAllCursor
                                                                         : Qt::CrossCursor);
        }
    }
    if (!held || !dragging_) return;
    if (!selected_) {
        dragEnd_ = at;
    } else {
        Normalize();
        switch (edge_) {
        case 0:
            top_ = y;
            break;
        case 1:
            bottom_ = y;
            break;
        case 2:
            left_ = x;
            break;
        default:
            right_ = x;
            break;
        }
    }
    update();
}

void TCaptureDlg::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setCursor(Qt::CrossCursor);
    const bool wasDragging = dragging_;
    dragging_ = false;
    const QPoint at = e->position().toPoint();
    // A release at the point of the press is a click and not a drag: no rectangle is made, and an
    // existing one stays. So the first click of a double click leaves the selection intact for
    // SaveSelection.
    if (!wasDragging || at == pressAt_) {
        update();
        return;
    }
    if (!selected_) {
        right_ = at.x();
        bottom_ = at.y();
        selected_ = 1;
    }
    // The hover tests and the crop in SaveSelection rely on left_ <= right_ and top_ <= bottom_;
    // with swapped sides they would find no inside.
    Normalize();
    update();
}

void TCaptureDlg::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) SaveSelection();
}

// The whole file is encoded in memory first, so a failed encoding returns false before anything is
// written to disk.
bool TCaptureDlg::WriteImage(const QImage& image, const std::string& path, const std::string& extension) {
    std::string bytes;
    if (extension == ".bmp") {
        const std::vector<uint8_t> bmp = EncodeBmp24(image);
        bytes.assign(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    } else {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        // Skips the dot, so ".png" becomes the format name "png".
        if (!image.save(&buffer, extension.c_str() + 1)) return false;
        bytes.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
    }
    return plat::WriteFileAtomic(path, bytes);
}

void TCaptureDlg::SaveSelection() {
    statPanel_->hide();
    repaint();
    if (!selected_) return;
    // Leaves out the edges themselves: left_ 10 and right_ 20 give x = 11 and width 9, columns 11
    // to 19. Sides at 10 and 11 give width 0, which ends in the message below with the dialog
    // still open.
    const QRect inside(left_ + 1, top_ + 1, right_ - left_ - 1, bottom_ - top_ - 1);
    const QImage image = inside.width() > 0 && inside.height() > 0 ? snapshot_.copy(inside) : QImage();
    if (image.isNull()) {
        plat::MessageBox(0, "内存不足，无法保存图片。  ", plat::kTitleError, kErrorBox);
        return;
    }
    std::string path, extension;
    for (;;) {
        path = AskFileName(&extension);
        if (path.empty()) return; // cancelled: the rectangle stays
        const QString lower = QString::fromStdString(path).toLower();
        // Compared in lower case: with .png chosen, shot.PNG is kept, shot becomes shot.png and
        // shot.jpg becomes shot.jpg.png. This comes before the existence check so that the check
        // sees the final name.
        if (!lower.endsWith(QString::fromStdString(extension))) path += extension;
        if (!QFileInfo::exists(QString::fromStdString(path))) break;
        // The old file is replaced only once the new one is completely written.
        if (plat::MessageBox(0, "文件 " + path + " 已存在，覆盖吗？  ", plat::kTitleConfirm,
                             plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES)
            break;
    }
    if (!WriteImage(image, path, extension))
        plat::MessageBox(0, extension == ".bmp" ? "无法写入文件，保存图片失败。  " : "保存图片失败。  ",
                         plat::kTitleInfo, kErrorBox);
    selected_ = 0;
    accept();
}
