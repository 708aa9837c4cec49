// A small blocking HTTP/1.0 downloader that honours the desktop's proxy setting, and the web-news server
// picker that uses it at every login.
#pragma once

#include <functional>
#include <string>

struct BrowserProxy {
    bool enabled = false;
    std::string server; // "host:port"
};
// The desktop's proxy; by default from the http_proxy environment variable.
using BrowserProxySource = std::function<BrowserProxy()>;
void SetBrowserProxySource(BrowserProxySource source);

// Port of plain HTTP; tests point it at a local peer.
void SetHttpPort(unsigned short port);

// Downloads http://host/path into target (replacing it only after a complete body that passed the
// check). 1 on success; 0 on any failure, including a body that ends before its Content-Length.
int HttpGetFile(const char* host, const char* path, const char* target, int timeoutMs, bool check);

// True when file is a valid news server list that names host among its addresses.
bool CheckNewsServerList(const char* file, const char* host);

// Thread routine: picks the news server for the carrier network of the last server used.
int PickNewsServer();
// Starts PickNewsServer on a detached thread.
void StartPickNewsServer();
