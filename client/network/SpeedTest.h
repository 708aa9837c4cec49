// The server speed probe (echo requests over a fresh info-protocol connection) and its thread.
#pragma once

#include "LoginRecords.h"
#include "TNormalClnt.h"
#include "foundation/MyThread.h"

#include <memory>

class NetSpeedTestThread : public MyThread {
public:
    NetSpeedTestThread(plat::WndHandle report, int row, const ServerEntry& entry);
    ~NetSpeedTestThread() override;
    void Run() override;
    // Closes the client's socket (ending a blocking read or the wait between probes), then waits.
    void Stop() override;

private:
    plat::WndHandle report_;
    int row_;
    ServerEntry entry_;
    std::unique_ptr<TNormalClnt> client_;
};
