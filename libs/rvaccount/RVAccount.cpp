// Account-verification library: sends one request line to the account server and hands back its answer.
// Protocol: "VERIFY|user|password\n" or "MODIFY|user|old|new\n"; reply "RV|code|text\n".
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The size each caller must give its message buffer; it also bounds how much of a reply Exchange
// gathers.
constexpr int kMessageSize = 512;
constexpr int kTimeoutMs = 8000;

// GBK texts of the library's own failures.
const char kTextNoServer[] = "\xce\xde\xb7\xa8\xc1\xac\xbd\xd3\xd5\xcb\xbb\xa7\xb7\xfe\xce\xf1\xc6\xf7\xa1"
                             "\xa3"; // 无法连接账户服务器。
const char kTextBadChars[] = "\xd3\xc3\xbb\xa7\xc3\xfb\xbb\xf2\xc3\xdc\xc2\xeb\xba\xac\xd3\xd0\xb7\xc7\xb7"
                             "\xa8\xd7\xd6\xb7\xfb\xa1\xa3"; // 用户名或密码含有非法字符。
const char kTextBadReply[] = "\xd5\xcb\xbb\xa7\xb7\xfe\xce\xf1\xc6\xf7\xd3\xa6\xb4\xf0\xd3\xd0\xce\xf3\xa1"
                             "\xa3"; // 账户服务器应答有误。

// Writes at most 511 bytes and a terminating zero, so a longer text is cut. The "%s" keeps percent
// signs in a server's text from being read as formats.
void SetMessage(char* out, const char* text) {
    std::snprintf(out, kMessageSize, "%s", text);
}

// A '|' or line break inside a field would shift the fields of the request or end its line early.
// Null is refused too, which the string concatenation in both entry points relies on; an empty
// string passes.
bool Clean(const char* s) {
    for (; s && *s; ++s)
        if (*s == '|' || *s == '\n' || *s == '\r') return false;
    return s != nullptr;
}

int Connect(const char* host, int port) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    char service[16];
    std::snprintf(service, sizeof(service), "%d", port);
    // The range check comes before getaddrinfo, so this early return has no address list to free.
    if (!host || port <= 0 || port > 65535 || getaddrinfo(host, service, &hints, &res) != 0) return -1;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s >= 0) {
        // Set before connect, because on Linux the send time-out bounds the connect as well. The
        // limit of 8 seconds applies to each blocking call, not to the whole exchange.
        timeval tv{kTimeoutMs / 1000, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        if (connect(s, res->ai_addr, res->ai_addrlen) != 0) {
            close(s);
            s = -1;
        }
    }
    freeaddrinfo(res);
    return s;
}

// Sends the line; reads the answer line. With a relay listener on the other end the answer never comes
// (the program carries the line on itself), so an ended stream after the send is the normal end.
int Exchange(char* message, const std::string& line, const char* host, int port) {
    int s = Connect(host, port);
    if (s < 0) {
        SetMessage(message, kTextNoServer);
        return -1;
    }
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the host program. A partial send counts as a failure.
    if (send(s, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        close(s);
        SetMessage(message, kTextNoServer);
        return -1;
    }
    std::string reply;
    char buf[256];
    // One recv may carry part of the line, so pieces are joined until a newline shows up or 511
    // bytes are reached; the last piece can take the reply past that.
    while (reply.size() < kMessageSize - 1 && reply.find('\n') == std::string::npos) {
        ssize_t n = recv(s, buf, sizeof(buf), 0);
        // End of stream, error and time-out all end up here; without a newline received by then,
        // the result is -1 with kTextBadReply.
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    close(s);
    size_t nl = reply.find('\n');
    // For "RV|0|OK\n", p1 is 2, p2 is 4 and nl is 7, giving code 0 and text "OK". When p1 is npos
    // the second search is skipped, since p1 + 1 would wrap to 0.
    size_t p1 = reply.find('|'), p2 = p1 == std::string::npos ? p1 : reply.find('|', p1 + 1);
    if (nl == std::string::npos || p2 == std::string::npos || p2 > nl) {
        SetMessage(message, kTextBadReply);
        return -1;
    }
    int code = std::atoi(reply.substr(p1 + 1, p2 - p1 - 1).c_str());
    SetMessage(message, reply.substr(p2 + 1, nl - p2 - 1).c_str());
    return code;
}

} // namespace

// Blocks the calling thread for the whole exchange. Returns the server's code, or -1 with one of
// the library's own texts in message.
extern "C" __attribute__((visibility("default"))) int RVVerifyAccount(char* message, const char* user,
                                                                      const char* password, const char* host,
                                                                      int port, int flags) {
    if (!message) return -1;
    message[0] = 0;
    if (!Clean(user) || !Clean(password)) {
        SetMessage(message, kTextBadChars);
        return -1;
    }
    return Exchange(message, std::string("VERIFY|") + user + "|" + password + "\n", host, port);
}

extern "C" __attribute__((visibility("default"))) int
RVModifyAccountPW(char* message, const char* user, const char* oldPassword, const char* newPassword,
                  const char* host, int port, int flags) {
    if (!message) return -1;
    message[0] = 0;
    // All three fields are checked before any connection is made, so a refused password never
    // leaves the machine.
    if (!Clean(user) || !Clean(oldPassword) || !Clean(newPassword)) {
        SetMessage(message, kTextBadChars);
        return -1;
    }
    return Exchange(message, std::string("MODIFY|") + user + "|" + oldPassword + "|" + newPassword + "\n",
                    host, port);
}
