// Posting a form over HTTPS: the answer of a web service that a form of the program shows. Only https
// addresses are taken; the peer's certificate is checked against the system's authorities and those the
// caller adds.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace plat {

struct HttpsAnswer {
    bool ok = false;   // an answer came (whatever its status)
    int status = 0;    // the HTTP status
    std::string body;  // at most the cap given
    std::string error; // UTF-8, when no answer came
};

// The scheme, host and port of an address ("https", "host", 443); false when it is not an absolute
// http or https address.
bool SplitWebAddress(const std::string& url, std::string* scheme, std::string* host, int* port);

// The program's own words (UTF-8) for a failed network request: a Qt network error code
// (QNetworkReply::NetworkError) and the host asked. Never Qt's English text.
std::string NetworkErrorText(int code, const std::string& host);

// Posts body to an https address with the content type given; done runs on the user interface thread
// unless guard has gone by then. Answers longer than maxBytes are cut there. authoritiesPem: certificates
// (PEM) trusted for this request besides the system's.
void HttpsPost(QObject* guard, const std::string& url, const std::string& body,
               const std::string& contentType, int timeoutMs, size_t maxBytes,
               std::function<void(const HttpsAnswer&)> done, const std::string& authoritiesPem = std::string());

} // namespace plat
