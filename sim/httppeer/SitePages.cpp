// Pages in UTF-8 with links between them; the articles are numbered from 1.
#include "SitePages.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace sim {

namespace {

// Article i uses entry i - 1, so there must be at least kSiteArticles entries; raising that
// constant means adding topics here.
const char* const kTopics[] = {"螺纹钢主力合约增仓上行", "沪铜夜盘窄幅震荡",     "国债期货收盘全线上涨",
                               "豆粕期货持仓创新高",     "原油库存数据公布",     "股指期货基差收窄",
                               "黄金期货冲高回落",       "交易所调整保证金比例", "棉花期货成交放量",
                               "铁矿石港口库存下降",     "央行开展逆回购操作",   "白糖期货震荡整理"};

// Title and body go in as they are, so callers can pass markup and must escape any text that needs
// it.
std::string Page(const std::string& title, const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h2>" + title +
           "</h2>" + body + "</body></html>";
}

} // namespace

// Can be called while the peer runs, since SetPage locks for each page; a page already set under
// the same path is replaced.
void AddSitePages(HttpPeer& peer) {
    std::string list = "<ul>";
    for (int i = 1; i <= kSiteArticles; ++i) {
        const std::string n = std::to_string(i);
        // The link is relative and the list is served at "/" and "/index.html"; from both,
        // "news/3.html" leads to "/news/3.html", the path set below.
        list += "<li><a href=\"news/" + n + ".html\">" + kTopics[i - 1] + "</a></li>";
        peer.SetPage("/news/" + n + ".html",
                     Page(kTopics[i - 1], "<p>本文为模拟行情环境提供的新闻内容，第" + n +
                                              "篇。</p><p><a href=\"/\">返回新闻首页</a> "
                                              "<a href=\"file:///etc/passwd\">本地文件</a></p>"));
    }
    list += "</ul>";
    peer.SetPage("/", Page("财经新闻", list));
    peer.SetPage("/index.html", Page("财经新闻", list));
    // The web messages of the info server: system (1 to 3), real-time (100 to 104), slow network (900).
    for (int id : {1, 2, 3, 100, 101, 102, 103, 104, 900}) {
        const std::string n = std::to_string(id);
        // Tested from the highest range down: 900 gets the network title, 103 is a real-time
        // message, 2 a system message.
        const std::string title = id >= 900 ? "网络状况提示" : id >= 100 ? "实时消息 " + n : "系统消息 " + n;
        peer.SetPage("/msg/" + n + ".html",
                     Page(title, "<p>" + title +
                                     "：模拟信息服务器发布的消息内容。</p>"
                                     "<p><a href=\"https://example.com/\">详细内容</a></p>"));
    }
    // The picker asks each candidate for this page; it only has to be there.
    peer.SetPage("/webnews.html", "ok\r\n");
}

// A missing key, an empty value and a target without a query all give an empty string, so callers
// cannot tell them apart. A "+" stays a plus here.
std::string QueryValue(const std::string& target, const std::string& key) {
    const size_t q = target.find('?');
    if (q == std::string::npos) return "";
    size_t at = q + 1;
    // at may equal the size after a trailing '&'; that gives one empty pair, and the next step
    // ends the loop.
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        // The pair must begin with the key and its "=", so a search for "type" does not stop at
        // "subtype=0". The first match wins.
        if (pair.compare(0, key.size() + 1, key + "=") == 0) {
            std::string v;
            for (size_t i = key.size() + 1; i < pair.size(); ++i) {
                // Decodes only a '%' followed by two hex digits: "%41" becomes "A", while "%4" at
                // the end or "%zz" stays as written. The check also keeps stoi from throwing on
                // bad input.
                if (pair[i] == '%' && i + 2 < pair.size() &&
                    std::isxdigit(static_cast<unsigned char>(pair[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(pair[i + 2]))) {
                    v += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    v += pair[i];
                }
            }
            return v;
        }
        at = end + 1;
    }
    return "";
}

// Sets the peer's single handler, replacing an earlier one. An "idx" request gets the list of
// chapters, a "txt" request the text of one. A refused request returns false, so the peer goes on
// to its fixed pages and then to a 404.
void AddF10Service(HttpPeer& peer, const std::string& user, const std::string& license) {
    static const char* const kTitles[kF10Chapters] = {"合约概况", "交易规则", "交割制度",
                                                      "持仓限额", "保证金",   "最新公告"};
    // User and license are captured by value, because the handler runs later on connection
    // threads, when the caller's strings may be gone.
    peer.SetHandler([user, license](const std::string& target, std::string* body) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the double slash is part of the expected target.
        if (target.rfind("/MsgClient//MsgWebClient.aspx?", 0) != 0) return false;
        if (QueryValue(target, "user") != user || QueryValue(target, "license") != license) return false;
        const std::string code = QueryValue(target, "code"), market = QueryValue(target, "market");
        if (code.empty() || market.empty() || QueryValue(target, "subtype") != "0") return false;
        const std::string type = QueryValue(target, "type");
        if (type == "idx") {
            *body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Indexes>";
            // The IDs count from 1 and are the numbers a "txt" request passes as "no".
            for (int i = 0; i < kF10Chapters; ++i)
                *body +=
                    "<Index ID=\"" + std::to_string(i + 1) + "\"><Title>" + kTitles[i] + "</Title></Index>";
            *body += "</Indexes>\n";
            return true;
        }
        // A missing or non-numeric "no" becomes 0 and fails the range test, which must come before
        // the title is looked up: no = 1 reads kTitles[0].
        const int no = std::atoi(QueryValue(target, "no").c_str());
        if (type != "txt" || no < 1 || no > kF10Chapters) return false;
        *body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<News><Content>" + std::string(kTitles[no - 1]) +
                "\n\n合约代码：" + code + "（市场 " + market + "）\n本章为模拟资讯服务提供的" +
                kTitles[no - 1] +
                "内容，仅供测试使用。\n详见 https://example.com/f10 &amp; 交易所公告。</Content></News>\n";
        return true;
    });
}

} // namespace sim
