// Steps of the end-to-end tests that print: Qt's print dialog of a print command worked as a user works it,
// the output going to a PDF file.
#pragma once

#include "E2eHarness.h"

#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <string>

namespace e2e::print {

// The dialog's 打印 button (null when it has none; UI thread).
inline QPushButton* PrintButton(QPrintDialog* dialog) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text().remove('&').startsWith(QStringLiteral("打印"))) return b;
    return nullptr;
}

// Names the PDF file in the dialog's file field and clicks 打印 (beforePrint runs just before the click);
// a dialog without that field gets the file named on its printer and is accepted. Then waits for the file;
// false (and a failure) when it does not come.
inline bool PrintToPdf(e2e::Driver& d, QPrintDialog* dialog, const std::string& pdf,
                       const std::function<void()>& beforePrint = nullptr) {
    QLineEdit* file = d.Ui([&]() -> QLineEdit* { return dialog->findChild<QLineEdit*>("filename"); });
    QPushButton* print = d.Ui([&] { return PrintButton(dialog); });
    if (file && print) {
        d.Ui([&] {
            file->clear();
            return 0;
        });
        d.Type(file, QString::fromStdString(pdf));
        if (beforePrint) beforePrint();
        d.Click(print);
    } else {
        d.Ui([&] {
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
            dialog->accept();
            return 0;
        });
    }
    return d.WaitFor(
        "the PDF written",
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(pdf, ec) > 1000 && !ec;
        },
        30000);
}

} // namespace e2e::print
