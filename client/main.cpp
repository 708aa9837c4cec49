// Program entry: for now a main window that opens and closes cleanly.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <string>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::string screenshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];

    QWidget frame;
    frame.setWindowTitle(QString::fromUtf8("期货行情交易终端"));
    frame.resize(1024, 700);
    QLabel label(QString::fromUtf8("期货行情交易终端"), &frame);
    label.move(20, 20);
    frame.show();
    if (!screenshot.empty()) {
        QTimer::singleShot(500, [&]() {
            frame.grab().save(QString::fromStdString(screenshot), "PNG");
            app.quit();
        });
    }
    return app.exec();
}
