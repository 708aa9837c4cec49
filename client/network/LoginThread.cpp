// Login and re-login threads: blocking logins on workers, results and progress by posted messages.
#include "LoginThread.h"

#include "LoginRecords.h"
#include "InfoDispatch.h"
#include "InfoDownloads.h"
#include "NetConfig.h"
#include "TRealDataClnt.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DataIO.h"
#include "platform/Ini.h"
#include "platform/Window.h"

#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::atomic<TNormalClnt*> g_info{nullptr};
std::atomic<PushLink*> g_push{nullptr};
// The login thread takes a client out of its slot to delete it while the login window's time-out or
// cancel may be closing that client's socket on the UI thread: a client is taken out only between
// two such closes, never during one.
std::mutex g_slotMutex;
FrameCredentials g_credentials{};
// Released by the entry before the market table goes: a static owner would be destroyed after it.
TDataIO* g_dataIO = nullptr;

char* CopyText(const char* gbk) {
    size_t n = std::strlen(gbk);
    char* p = new char[n + 1];
    std::memcpy(p, gbk, n + 1);
    return p;
}

void PostFailed(plat::WndHandle wnd, const char* gbk, int code) {
    char* text = gbk ? CopyText(gbk) : nullptr;
    if (!plat::PostMessage(wnd, WM_LOGIN_FAILED, reinterpret_cast<plat::WParam>(text), code)) delete[] text;
}

// The account the push link names: the user's own, also while the account library is loaded (the info
// login then holds the service account's session, which the servers accept for each of its users).
void PushAccount(const char* user, char (&account)[16]) {
    std::memcpy(account, user, strnlen(user, sizeof(account) - 1));
}

// The push client as the login and the connection control see it.
class RealDataLink : public PushLink {
public:
    bool ConnectAndLogin(const char* user, const char* password) override {
        char account[16] = {};
        PushAccount(user, account);
        return client_.ConnectAndLogin(account);
    }
    bool Open(const char* user, const char* password) override {
        (void)password;
        char account[16] = {};
        PushAccount(user, account);
        return client_.Open(account);
    }
    bool StartReceiving() override { return client_.StartReceiving(); }
    void CloseSocket() override { client_.Close(); }
    void CutSocket() override { client_.Cut(); }
    bool Connected() const override { return client_.IsOpen(); }
    TRealDataClnt* Client() override { return &client_; }

private:
    TRealDataClnt client_;
};

LoginSteps MakeDefaultSteps() {
    LoginSteps s;
    s.makePushClient = []() -> std::unique_ptr<PushLink> { return std::make_unique<RealDataLink>(); };
    s.makeInfoClient = [] { return std::make_unique<TNormalClnt>(); };
    s.versionCheck = [](TNormalClnt& c, plat::WndHandle) {
        int v = c.CheckVersion();
        return v < 0 ? 0 : v; // a failed check does not stop the login
    };
    s.downloadConfig = [](TNormalClnt& c, plat::WndHandle wnd) { return c.DownloadSystemFiles(wnd); };
    s.requestMarketStatus = [](TNormalClnt& c) { return c.RequestMarketStatus(true, true); };
    s.loadMarkets = [](plat::WndHandle wnd) {
        delete g_dataIO;
        g_dataIO = nullptr;
        // The loader builds the markets once, downloading what is missing or stale through the info
        // client of this login.
        std::unique_ptr<InfoMarketDownloader> downloader;
        if (TNormalClnt* c = g_info.load()) downloader = std::make_unique<InfoMarketDownloader>(c);
        InfoDownloader = downloader.get();
        g_dataIO = new TDataIO(wnd);
        InfoDownloader = nullptr;
        if (MarketTable.loadState.error != 0) return false;
        DataCenter::Instance()->Init(wnd);
        return true;
    };
    return s;
}

} // namespace

TNormalClnt* InfoClient() {
    return g_info.load();
}
PushLink* PushClient() {
    return g_push.load();
}
void SetInfoClient(TNormalClnt* c) {
    {
        std::lock_guard<std::mutex> lock(g_slotMutex);
        g_info.store(c);
    }
    AttachInfoClient(c); // the request queue and the series loaders send through it
}
void SetPushClient(PushLink* c) {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_push.store(c);
}

namespace {

TNormalClnt* TakeInfoClient() {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    return g_info.exchange(nullptr);
}

PushLink* TakePushClient() {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    return g_push.exchange(nullptr);
}

} // namespace

void DeleteInfoClient() {
    TNormalClnt* c = TakeInfoClient();
    if (!c) return;
    AttachInfoClient(nullptr);
    c->Close();
    delete c;
}

void DeletePushClient() {
    PushLink* c = TakePushClient();
    if (!c) return;
    c->CloseSocket();
    delete c;
}

bool LinksUp() {
    return g_info.load() && (g_push.load() || !Steps().makePushClient);
}

int GetLinkState() {
    return (g_info.load() ? 1 : 0) | (g_push.load() ? 2 : 0);
}

void CutClientSockets() {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    if (TNormalClnt* c = g_info.load()) c->Cut();
    if (PushLink* p = g_push.load()) p->CutSocket();
}

FrameCredentials& Credentials() {
    return g_credentials;
}

namespace {

FrameCredentials ReadCredentials() {
    FrameCredentials c{};
    std::string user = ReadSetting(kLoginUser, NetUserServerIni());
    std::memcpy(c.user, user.data(), std::min<size_t>(user.size(), 15));
    NetReadUserPassword(c.password, 16);
    return c;
}

} // namespace

void LoadCredentials() {
    g_credentials = ReadCredentials();
}

bool StartPushLink(PushLink& push) {
    switch (push.OpenedByLogin()) {
    case PushLink::LoginOpen::Open:
        return push.StartReceiving();
    case PushLink::LoginOpen::Failed:
        return false;
    case PushLink::LoginOpen::None:
        break;
    }
    return push.Connected() || push.ConnectAndLogin(g_credentials.user, g_credentials.password);
}

void ReleaseLoginData() {
    delete g_dataIO;
    g_dataIO = nullptr;
}

LoginSteps& Steps() {
    static LoginSteps steps = MakeDefaultSteps();
    return steps;
}

int LoginInfoClient(plat::WndHandle window, bool reconnect) {
    DeleteInfoClient();
    std::unique_ptr<TNormalClnt> client = Steps().makeInfoClient();
    if (!client) {
        PostFailed(window, "\xcf\xb5\xcd\xb3\xb3\xf5\xca\xbc\xbb\xaf\xca\xa7\xb0\xdc", 1); // 系统初始化失败
        return 1;
    }
    TNormalClnt* c = client.release();
    SetInfoClient(c);
    int result = c->ConnectAndLogin(window);
    auto fail = [&](int code) {
        // A stalled or broken reply names its step, and the window stays with that message.
        if (c->LinkFaulted()) code = LINK_BROKEN;
        PostFailed(window, c->LinkFaulted() ? c->FaultText() : c->GetErrorText(), code);
        SetInfoClient(nullptr);
        c->Close();
        delete c;
        return code;
    };
    if (result != 0) return fail(result);
    plat::PostMessage(window, WM_RELOGIN_DONE, 0, 0);
    if (!reconnect && ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "EnableUpdate", 1) > 0) {
        plat::PostMessage(window, WM_LOGIN_VERSION, 0, 0);
        int v = Steps().versionCheck(*c, window);
        if (c->LinkFaulted()) return fail(LINK_BROKEN);
        if (v == 1 || v == 2) plat::PostMessage(window, WM_LOGIN_VERSION, static_cast<plat::WParam>(v), 0);
    }
    if (reconnect) {
        Steps().requestMarketStatus(*c);
        return 0;
    }
    plat::PostMessage(window, WM_LOGIN_STEP, 0, 0);
    int r = Steps().downloadConfig(*c, window);
    return r == 0 && !c->LinkFaulted() ? 0 : fail(r);
}

bool CreateDataClients(plat::WndHandle window, bool reconnect) {
    DeletePushClient();
    PushLink* push = nullptr;
    if (Steps().makePushClient) {
        std::unique_ptr<PushLink> made = Steps().makePushClient();
        if (!made) return false;
        push = made.release();
        SetPushClient(push); // a cancel closes its socket while it connects
    }
    if (!reconnect) {
        // The push link connects and logs in while the markets load; the frame lets its data in.
        std::thread opener;
        if (push) {
            FrameCredentials account = ReadCredentials();
            opener = std::thread([push, account] {
                bool open = push->Open(account.user, account.password);
                push->SetOpenedByLogin(open ? PushLink::LoginOpen::Open : PushLink::LoginOpen::Failed);
            });
        }
        bool loaded = Steps().loadMarkets(window) && InfoClient();
        if (opener.joinable()) opener.join();
        TNormalClnt* info = loaded ? InfoClient() : nullptr;
        if (info && info->StartAsync()) return true;
        DeletePushClient(); // a failed login leaves no push link behind
        return false;
    }
    TNormalClnt* info = InfoClient();
    return info && info->StartAsync();
}

LoginThread::~LoginThread() {
    if (HasThread()) Wait();
}

void LoginThread::Run() {
    if (LoginInfoClient(window_, reconnect_) != 0) return;
    if (CreateDataClients(window_, reconnect_))
        plat::PostMessage(window_, WM_LOGIN_DONE, 0, 0);
    else if (TNormalClnt* c = InfoClient(); c && c->LinkFaulted())
        PostFailed(window_, c->FaultText(), LINK_BROKEN);
    else
        PostFailed(window_, nullptr, 2);
}

void LoginThread::Cancel() {
    CutClientSockets();
    Stop();
}

ReLoginThread::~ReLoginThread() {
    if (HasThread()) Wait();
}

void ReLoginThread::Run() {
    if (Relogin())
        plat::PostMessage(frame_, WM_RELOGIN_DONE, 0, 0);
    else
        plat::PostMessage(frame_, WM_LOGIN_FAILED, 0, 0);
}

int ReLoginThread::Relogin() {
    auto drop = [&] {
        MyLock lock(&mutex_);
        if (info_) info_->Close();
        info_.reset();
        if (push_) push_->CloseSocket();
        push_.reset();
        return 0;
    };
    if (!IsRunning()) return 0;
    if (makeInfo_) {
        {
            MyLock lock(&mutex_);
            info_ = Steps().makeInfoClient();
            if (!info_) return 0;
        }
        if (info_->ConnectAndLogin(0) != 0 || !IsRunning()) return drop();
        if (Steps().requestMarketStatus(*info_) < 0 || !IsRunning()) return drop();
    }
    std::unique_ptr<PushLink> push = makePush_ && Steps().makePushClient ? Steps().makePushClient() : nullptr;
    if (push) {
        {
            MyLock lock(&mutex_);
            push_ = std::move(push);
        }
        if (!push_->ConnectAndLogin(g_credentials.user, g_credentials.password) || !IsRunning())
            return drop();
    }
    MyLock lock(&mutex_);
    if (!IsRunning()) return 0;
    done_ = true;
    return 1;
}

void ReLoginThread::Stop() {
    {
        MyLock lock(&mutex_);
        running = 0;
        // The thread's blocking calls fail; it closes what it made (or its clients go with it).
        if (!done_) {
            if (info_) info_->Cut();
            if (push_) push_->CutSocket();
        }
    }
    MyThread::Stop();
    Wait();
}

bool ReLoginThread::TakeClients() {
    MyLock lock(&mutex_);
    if (!done_ || (makeInfo_ && !info_)) return false;
    done_ = false;
    if (info_) {
        DeleteInfoClient();
        SetInfoClient(info_.release());
        InfoClient()->StartAsync();
    }
    if (push_) {
        DeletePushClient();
        SetPushClient(push_.release());
    }
    return LinksUp();
}
