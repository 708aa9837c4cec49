// The pages of the local web-news site: the start page and its articles, the web messages the info
// server announces (msg/<id>.html) and the answer the news-server picker checks.
#pragma once

#include "HttpPeer.h"

#include <string>

namespace sim {

inline constexpr int kSiteArticles = 12;
void AddSitePages(HttpPeer& peer);
// The company information service: MsgClient//MsgWebClient.aspx with type idx (the chapter titles of a
// security as Indexes/Index) or txt and no (one chapter as News/Content). The user and licence must be
// the given ones; anything else is not found.
inline constexpr int kF10Chapters = 6;
void AddF10Service(HttpPeer& peer, const std::string& user, const std::string& license);
// The value of a key in a query (percent-decoded); empty when absent.
std::string QueryValue(const std::string& target, const std::string& key);

} // namespace sim
