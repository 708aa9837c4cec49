// The words a failed network request is reported with: the program's own Chinese text for every kind of
// failure, naming the host, and never Qt's English.
#include "platform/Https.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <string>

namespace {

bool HasAsciiWord(const std::string& s) {
    int run = 0;
    for (char c : s) {
        run = ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? run + 1 : 0;
        if (run >= 4) return true;
    }
    return false;
}

TEST(HttpsErrors, EveryFailureHasChineseWordsNamingTheHost) {
    struct Case {
        QNetworkReply::NetworkError code;
        const char* text;
    };
    const Case cases[] = {
        {QNetworkReply::HostNotFoundError, "找不到服务器 centre.example，请检查网络和地址"},
        {QNetworkReply::ConnectionRefusedError, "服务器 centre.example 拒绝连接"},
        {QNetworkReply::RemoteHostClosedError, "服务器 centre.example 关闭了连接"},
        {QNetworkReply::TimeoutError, "连接服务器 centre.example 超时"},
        {QNetworkReply::OperationCanceledError, "连接服务器 centre.example 超时"},
        {QNetworkReply::SslHandshakeFailedError, "与服务器 centre.example 建立安全连接失败（证书无效或不受信任）"},
        {QNetworkReply::TemporaryNetworkFailureError, "网络暂时不可用，请稍后再试"},
        {QNetworkReply::ProxyConnectionRefusedError, "无法通过代理服务器连接 centre.example"},
        {QNetworkReply::ContentNotFoundError, "服务器 centre.example 上没有所请求的页面"},
        {QNetworkReply::UnknownNetworkError, "网络错误（代码 99）"},
    };
    for (const Case& c : cases) {
        const std::string text = plat::NetworkErrorText(static_cast<int>(c.code), "centre.example");
        EXPECT_EQ(text, c.text) << static_cast<int>(c.code);
    }
    // Every code Qt has gives Chinese words, without the host when none is known.
    for (int code = 1; code <= 499; ++code) {
        const std::string text = plat::NetworkErrorText(code, "");
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_FALSE(HasAsciiWord(text)) << code << " " << text;
    }
    EXPECT_EQ(plat::NetworkErrorText(QNetworkReply::NoError, "centre.example"), "");
}

} // namespace
