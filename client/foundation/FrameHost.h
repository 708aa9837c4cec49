// The main window as the entry point sees it: created after the start-up checks (it runs the login
// itself), asked after the message loop whether the program must start again.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;
class TDataIO;

class MainFrameHost {
public:
    virtual ~MainFrameHost() = default;
    virtual QWidget* Widget() = 0;
    virtual bool RestartRequested() const = 0;
    // The login was given up: the frame closes at once without showing itself.
    virtual bool ClosingSilently() const = 0;
    // Closes the frame as the program does when it ends itself: no questions.
    virtual void CloseWithoutQuestions() = 0;
    // Ends the program from wherever it is (inside a dialog, a menu or a question): every loop stands
    // down, the entry point's with them; the frame then closes without questions when it is released.
    virtual void EndWithoutQuestions() = 0;
};

// How the entry point starts the frame.
struct FrameStartOptions {
    std::string title; // UTF-8
    // The login in start-up mode (0) or as a reconnection (1): 1 when the program goes on (logged in,
    // or offline with its data loaded), 0 when the user gave up. It may hand over the market loader it
    // created.
    std::function<int(QWidget* owner, int mode, std::unique_ptr<TDataIO>* loader)> runLogin;
    bool unattended = false; // questions are answered No and boxes printed (screenshots, tests)
};

using MainFrameFactory = std::unique_ptr<MainFrameHost> (*)(const FrameStartOptions& options);
