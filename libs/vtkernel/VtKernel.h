// The transport of the trading link: TCP connections to the trading server and whole frames over them
// (VtWire.h). Loaded before the trader library, which uses it.
#pragma once

#include <cstdint>

extern "C" {
int VtKernelVersion();
// A connection to host:port, or -1 when it cannot be made within timeoutMs.
int VtOpen(const char* host, int port, int timeoutMs);
// Sends the bytes whole; 0, or -1 when the connection failed.
int VtSend(int link, const void* data, uint32_t length);
// Receives one frame: its 20-byte head into head and its body into a block the caller frees with
// VtFreeBody (null for an empty body). 1 a frame, 0 nothing within timeoutMs (negative: wait),
// -1 the connection ended or sent something that is not a frame.
int VtReceive(int link, void* head, char** body, int timeoutMs);
void VtFreeBody(char* body);
// Ends the connection's traffic (a receive waiting on another thread returns -1); VtClose frees it.
void VtShutdown(int link);
void VtClose(int link);
}
