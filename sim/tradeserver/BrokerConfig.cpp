// The settings file of the trading server.
#include "Broker.h"

#include "platform/Ini.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sim {
namespace {

// Cuts the text at each separator and keeps empty fields between separators, but std::getline
// yields nothing after a trailing one: "a,,b" gives three fields, "a,b," gives two and empty text
// none. The field-count checks in LoadBrokerConfig depend on this.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep))
        out.push_back(item);
    return out;
}

// "\n" in a value stands for a line break.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound on i + 1 lets a backslash at the very end through as an ordinary character.
        // Other backslash pairs are also kept as they stand.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "margin:0.10,rate:0.0001,today:0.0003" or "margin:0.08,lot:10,today:20"
ProductTerms ParseTerms(const std::string& v, const ProductTerms& base) {
    // Starting from the base means a value overrides only what it mentions: "margin:0.08" keeps
    // the base's fees, and an empty value returns the base unchanged.
    ProductTerms t = base;
    bool todaySet = false;
    double today = 0;
    for (const std::string& part : Split(v, ',')) {
        size_t colon = part.find(':');
        if (colon == std::string::npos) continue;
        std::string key = part.substr(0, colon);
        double num = std::atof(part.c_str() + colon + 1);
        if (key == "margin") {
            t.marginRate = num;
        } else if (key == "rate" || key == "lot") {
            // The unit covers all three fees, so a "today" amount is read per lot or as a rate
            // according to this key, or to the base when neither key is given.
            t.fee.perLot = key == "lot";
            t.fee.open = t.fee.close = num;
            // Without a "today" part, closing today's positions costs the same as the other sides:
            // "lot:10" sets all three fees to 10.
            if (!todaySet) t.fee.closeToday = num;
        } else if (key == "today") {
            todaySet = true;
            today = num;
        }
    }
    // Applied after the loop so the order of the parts does not matter: "today:20,lot:10" and
    // "lot:10,today:20" both end with closeToday at 20.
    if (todaySet) t.fee.closeToday = today;
    return t;
}

std::string Read(const std::string& ini, const char* section, const char* key, const char* def = "") {
    return plat::IniReadString(section, key, def, ini);
}

} // namespace

// Fills the caller's config in place. The names and the kind fall back to the values already
// there, while the platform mode and the withdraw limit fall back to 0. Accounts are appended, so
// a second load into the same config adds to the first.
bool LoadBrokerConfig(const std::string& ini, BrokerConfig* c) {
    c->systemName = Read(ini, "Server", "SystemName", c->systemName.c_str());
    c->shortName = Read(ini, "Server", "ShortName", c->shortName.c_str());
    c->kind = plat::IniReadInt("Server", "Kind", c->kind, ini);
    c->platformMode = plat::IniReadInt("Server", "PlatformMode", 0, ini) != 0;
    c->withdrawLimit = plat::IniReadInt("Server", "WithdrawLimit", 0, ini);
    c->loginText = Unescape(Read(ini, "Server", "LoginText"));
    c->brokerNotice = Unescape(Read(ini, "Server", "BrokerNotice"));
    c->systemMessage = Unescape(Read(ini, "Server", "SystemMessage"));
    // Must be parsed before the product keys below, which take it as their base.
    c->defaultTerms = ParseTerms(Read(ini, "Terms", "Default"), c->defaultTerms);
    for (const std::string& key : plat::IniKeyNames("Terms", ini))
        if (key != "Default" && key != "Option")
            c->terms[key] = ParseTerms(Read(ini, "Terms", key.c_str()), c->defaultTerms);
    // The options' commission ("lot:2" or "rate:..."), the same for every option.
    ProductTerms option;
    option.fee = c->optionFee;
    // Only the fee is taken over; a margin given under this key has no effect.
    c->optionFee = ParseTerms(Read(ini, "Terms", "Option"), option).fee;

    Scenario& s = c->scenario;
    s.refuseLogin = Read(ini, "Scenario", "RefuseLogin");
    s.fillNotices = plat::IniReadInt("Scenario", "FillNotices", 0, ini) != 0;
    s.repeatFillNotice = plat::IniReadInt("Scenario", "RepeatFillNotice", 0, ini) != 0;
    s.noticeBeforeReport = plat::IniReadInt("Scenario", "NoticeBeforeReport", 0, ini) != 0;
    s.lateReports = plat::IniReadInt("Scenario", "LateReports", 0, ini) != 0;
    s.systemCancelMs = plat::IniReadInt("Scenario", "SystemCancelMs", 0, ini);
    s.refuseCancelPrice = std::atof(plat::IniReadString("Scenario", "RefuseCancelPrice", "0", ini).c_str());
    s.positionPriceForm = plat::IniReadInt("Scenario", "PositionPriceForm", 0, ini);
    s.unlisted = Read(ini, "Scenario", "Unlisted");

    for (const std::string& section : plat::IniSectionNames(ini)) {
        if (section.rfind("Account:", 0) != 0) continue;
        const char* sec = section.c_str();
        AccountDef a;
        // Skips the 8 characters of "Account:", so the section "Account:1001" describes investor
        // 1001.
        a.investor = section.substr(8);
        a.password = Read(ini, sec, "Password");
        a.fundsPassword = Read(ini, sec, "FundsPassword", a.password.c_str());
        a.name = Read(ini, sec, "Name", a.investor.c_str());
        a.reportedId = Read(ini, sec, "ReportedId");
        a.balance = std::atof(Read(ini, sec, "Balance", "1000000").c_str());
        // Numbering starts at 1 and ends at the first missing or empty key: with Position1 and
        // Position3 only, the third is not read. An entry with too few fields is skipped, but the
        // count goes on. The other numbered lists below work alike.
        for (int n = 1;; ++n) {
            std::string v = Read(ini, sec, ("Position" + std::to_string(n)).c_str());
            if (v.empty()) break;
            auto f = Split(v, ',');
            if (f.size() < 4) continue;
            a.positions.push_back({f[0], f[1].empty() ? '2' : f[1][0], std::atoi(f[2].c_str()),
                                   std::atof(f[3].c_str()), f.size() > 4 && !f[4].empty() ? f[4][0] : '1'});
        }
        // Order<n>=contract,direction,offset,price,lots,lots traded,hhmmss, optionally followed by
        // status,submit status.
        for (int n = 1;; ++n) {
            std::string v = Read(ini, sec, ("Order" + std::to_string(n)).c_str());
            if (v.empty()) break;
            auto f = Split(v, ',');
            if (f.size() < 7) continue;
            SeedOrder o;
            o.contract = f[0];
            o.direction = f[1].empty() ? '0' : f[1][0];
            o.offset = f[2].empty() ? '0' : f[2][0];
            o.price = std::atof(f[3].c_str());
            o.volume = std::atoi(f[4].c_str());
            o.traded = std::atoi(f[5].c_str());
            o.hhmmss = std::atoi(f[6].c_str());
            // The two statuses count only as a pair; otherwise both stay 0 and the order is an
            // ordinary one.
            if (f.size() >= 9 && !f[7].empty() && !f[8].empty()) {
                o.status = f[7][0];
                o.submitStatus = f[8][0];
            }
            a.orders.push_back(o);
        }
        // Past<n>=weekdays back,contract,direction,offset,price,lots,hhmmss: a fill of a past day.
        for (int n = 1;; ++n) {
            std::string v = Read(ini, sec, ("Past" + std::to_string(n)).c_str());
            if (v.empty()) break;
            auto f = Split(v, ',');
            if (f.size() < 7) continue;
            SeedOrder o;
            o.daysBack = std::atoi(f[0].c_str());
            o.contract = f[1];
            o.direction = f[2].empty() ? '0' : f[2][0];
            o.offset = f[3].empty() ? '0' : f[3][0];
            o.price = std::atof(f[4].c_str());
            // A past entry is a complete fill, so its single lots field sets both quantities.
            o.volume = o.traded = std::atoi(f[5].c_str());
            o.hhmmss = std::atoi(f[6].c_str());
            // Zero, a negative number or text that atoi reads as 0 does not name a past day, and
            // the entry is dropped.
            if (o.daysBack > 0) a.past.push_back(o);
        }
        for (int n = 1;; ++n) {
            std::string v = Read(ini, sec, ("Bank" + std::to_string(n)).c_str());
            if (v.empty()) break;
            auto f = Split(v, ',');
            // Bank<n>=id,branch,name,account,password,balance. The account may be left empty
            // between its commas, but an empty balance at the end leaves five fields and drops the
            // bank.
            if (f.size() < 6) continue;
            a.banks.push_back({f[0], f[1], f[2], f[3], f[4], std::atof(f[5].c_str())});
        }
        auto cf = Split(Read(ini, sec, "Cfmmc"), ',');
        if (cf.size() >= 4) {
            // strncpy adds no terminator when it cuts a long text. Copying one byte less than the
            // array leaves the last byte at the zero set by the initializer of cfmmc.
            std::strncpy(a.cfmmc.CompanyId, cf[0].c_str(), sizeof(a.cfmmc.CompanyId) - 1);
            std::strncpy(a.cfmmc.UserId, cf[1].c_str(), sizeof(a.cfmmc.UserId) - 1);
            a.cfmmc.KeyId = std::atoi(cf[2].c_str());
            std::strncpy(a.cfmmc.Password, cf[3].c_str(), sizeof(a.cfmmc.Password) - 1);
        }
        c->accounts.push_back(std::move(a));
    }
    // False when the config holds no account at all; the other settings have been written to it
    // even then.
    return !c->accounts.empty();
}

} // namespace sim
