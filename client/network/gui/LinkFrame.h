// Puts the connection control on a main window: the menu commands "连接主站(&C)" and "修改密码(&P)", the
// one-second timer of the reconnect countdown, the online panel and the link messages.
#pragma once

#include <memory>

class QMainWindow;
class LinkControl;

class LinkFrame {
public:
    explicit LinkFrame(QMainWindow* window);
    ~LinkFrame();
    LinkControl& Control();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
