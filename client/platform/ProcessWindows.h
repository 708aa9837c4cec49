// Window messages between programs of the same user. A program whose windows take messages from other
// programs opens an endpoint for its process; another program finds the processes of an executable file
// and posts a message to their windows. Only numbers travel (the message and its two parameters), only
// between processes of one user, and only the messages a window has said it takes.
#pragma once

#include "Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Ids of the running processes of this user whose executable file is program (a native path, compared
// once links are followed: a program of the same name in another folder is another program).
std::vector<int> FindProcessesOfProgram(const std::string& program);

// Lets other programs of this user post the listed messages to wnd, a top-level window of this process.
// The first call opens the process's endpoint in the user's private folder (a socket named by the process
// id, in a folder only the user can enter); the messages arrive in wnd's queue as posted messages. A
// datagram of another user, a malformed one or any message not listed is dropped. False when no endpoint
// can be opened. Call on the thread that owns wnd, with Qt's event loop running there.
bool AcceptProcessMessages(WndHandle wnd, const std::vector<uint32_t>& messages);
// Closes this process's endpoint and removes it (the end of the process does so too).
void CloseProcessEndpoint();

// Posts msg to every window of process pid that takes it, without waiting for the process. False when the
// process has no endpoint or the message cannot be handed over.
bool NotifyProcessWindows(int pid, uint32_t msg, WParam wParam, LParam lParam);

} // namespace plat
