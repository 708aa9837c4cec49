// The transport of the trading link: TCP connections to the trading server and whole frames over them
// (VtWire.h). Loaded before the trader library, which uses it.
#pragma once

#include <cstdint>

extern "C" {
int VtKernelVersion();
// A connection to host:port, or -1 when it cannot be made within timeoutMs.
int VtOpen(const char* host, int port, int timeoutMs);
// Sends the bytes whole; 0, or -1 when the connection failed or took nothing for the send time-out
// (the connect time-out given to VtOpen, at least one second).
int VtSend(int link, const void* data, uint32_t length);
// Receives one frame: its 20-byte head into head and its body into a block the caller frees with
// VtFreeBody (null for an empty body). 1 a frame, 0 nothing within timeoutMs, -1 the connection ended,
// sent something that is not a frame, or left a frame unfinished: the whole frame must arrive within
// timeoutMs (negative: the wait for its start has no limit, the rest must come within 30 s).
int VtReceive(int link, void* head, char** body, int timeoutMs);
// The same with the two waits apart: waitMs for a frame to start (0 nothing came), then frameMs for the
// rest of it once it has started (-1 when it did not come: the connection is of no further use).
int VtReceiveFrame(int link, void* head, char** body, int waitMs, int frameMs);
void VtFreeBody(char* body);
// Ends the connection's traffic (a receive waiting on another thread returns -1); VtClose frees it.
void VtShutdown(int link);
void VtClose(int link);
}
