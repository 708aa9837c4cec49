// The main window as the entry point sees it: created after the start-up checks, asked after the
// message loop whether the program must start again.
#pragma once

#include <memory>
#include <string>

class QWidget;

class MainFrameHost {
public:
    virtual ~MainFrameHost() = default;
    virtual QWidget* Widget() = 0;
    virtual bool RestartRequested() const = 0;
};

// Creates the program's main window with the application title (UTF-8).
std::unique_ptr<MainFrameHost> CreateMainFrame(const std::string& title);
