// TCaptureDlg: a frozen snapshot of the whole screen on which the user drags a rectangle, adjusts its
// edges and double-clicks to save the inside as an image file.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;

// A Windows bitmap file of the image: the 14-byte file header, the 40-byte info header and bottom-up rows
// of 24-bit pixels, each row padded to four bytes.
std::vector<uint8_t> EncodeBmp24(const QImage& image);

class TCaptureDlg : public QDialog {
public:
    // snapshot: the screen as it was when the command was chosen (empty: the primary screen now).
    explicit TCaptureDlg(QWidget* owner, QImage snapshot = {});

    // The file the user names in the save dialog and the format filter chosen (its extension, such as
    // ".bmp"); empty when the user cancelled. Replaceable so that tests name the file.
    std::function<std::string(std::string* extension)> AskFileName;

    // The rectangle (screen pixels, normalised once fixed) and whether one is fixed.
    int Selected() const { return selected_; }
    QRect Band() const { return QRect(QPoint(left_, top_), QPoint(right_, bottom_)); }
    QWidget* StatPanel() const { return statPanel_; }
    const QImage& Snapshot() const { return snapshot_; }
    // Saves the inside of the rectangle (the double click); the dialog closes with OK after a save
    // attempt, stays open while no rectangle exists or the user cancels the file dialog.
    void SaveSelection();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void Normalize();
    // Writes the file: the bitmap format as it stands, any other format through the image writer; the
    // old file stays until the new one is completely written. False when it could not be written.
    bool WriteImage(const QImage& image, const std::string& path, const std::string& extension);

    QImage snapshot_;
    int selected_ = 0;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    QPoint dragEnd_, pressAt_;
    bool dragging_ = false;
    int edge_ = 0;    // 0 top, 1 bottom, 2 left, 3 right
    int panelAt_ = 0; // 0 top-left corner, 1 bottom-right corner
    QWidget* statPanel_ = nullptr;
    QLabel *pX_ = nullptr, *pY_ = nullptr;
};
