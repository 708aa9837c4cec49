// Message boxes with the program's titles and icons; replaceable so that tests never wait on a box.
#pragma once

#include "Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

enum MessageBoxStyle : uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_TOPMOST = 0x40000,
};
enum MessageBoxResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The four titles the program uses (UTF-8).
inline constexpr const char* kTitleError = "错误";
inline constexpr const char* kTitleWarning = "警告";
inline constexpr const char* kTitleInfo = "提示";
inline constexpr const char* kTitleConfirm = "确认";

// Shows a modal box (text and title in UTF-8) and returns the button pressed. With a hook set, the hook
// answers instead and nothing is shown. A box given no owner belongs to the window the user sees (the
// modal dialog running, else the active window, else a window of the program in view): it comes up over
// that window. While it is up, a window of the program shown after it does not cover it.
int MessageBox(WndHandle owner, const std::string& text, const std::string& title, uint32_t style);

using MessageBoxHook = std::function<int(const std::string& text, const std::string& title, uint32_t style)>;
void SetMessageBoxHook(MessageBoxHook hook); // an empty hook restores the real boxes

// Runs fn on the UI thread and returns when it has run (from the UI thread itself, at once). fn goes over
// and what it wrote comes back under a std::mutex and a std::promise, hand-overs the thread sanitizer sees
// too (Qt's own wait and its shared function objects are not).
void RunOnUiThread(const std::function<void()>& fn);

} // namespace plat
