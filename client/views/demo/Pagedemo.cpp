// A page on its own, for people to try splitting, closing, maximising and dragging panes before the main
// frame hosts it (--screenshot <file.png> splits it into four panes, writes the window and exits).
#include "foundation/UtilData.h"
#include "platform/Window.h"
#include "views/Mvmain.h"
#include "views/Mvpage.h"

#include <QApplication>
#include <QTimer>

#include <cstring>
#include <string>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::string screenshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];

    DisplaySettings.colors[0] = 0; // the dark page background of the default scheme
    InstallPageFileReader();
    TMultiViewMain page(nullptr, 1, "");
    page.setWindowTitle(QString::fromUtf8("页面"));
    page.resize(900, 600);
    page.show();

    if (!screenshot.empty()) {
        QTimer::singleShot(100, [&]() {
            auto post = [&](uint32_t msg, int i) {
                plat::PostMessage(
                    page.Handle(), msg, 0,
                    static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(page.panes.GetAt(i))));
                plat::ProcessPendingMessages();
            };
            post(WM_PAGE_SPLIT_V, 0);
            post(WM_PAGE_SPLIT_H, 0);
            post(WM_PAGE_SPLIT_H, 1);
        });
        QTimer::singleShot(400, [&]() {
            page.grab().save(QString::fromStdString(screenshot), "PNG");
            app.quit();
        });
    }
    return app.exec();
}
