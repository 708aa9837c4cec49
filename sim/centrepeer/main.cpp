// xemo_centrepeer: the local margin monitoring centre on 127.0.0.1 over https.
// Arguments: port, the certificate and its private key (PEM files).
#include "CentrePeer.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
void OnSignal(int) {
    QCoreApplication::quit();
}

// A file that cannot be opened and an empty one both give an empty array, which main reports as
// unreadable.
QByteArray ReadFile(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit code 2 stands for wrong usage, 1 for unreadable files or a port that cannot be used.
    if (argc < 4) {
        std::fprintf(stderr, "usage: xemo_centrepeer port certificate.pem key.pem\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const QByteArray cert = ReadFile(argv[2]), key = ReadFile(argv[3]);
    if (cert.isEmpty() || key.isEmpty()) {
        std::fprintf(stderr, "xemo_centrepeer: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    sim::CentrePeer peer(cert, key);
    // The range is checked before Start because Serve narrows the port to 16 bits: 65536 would
    // turn into 0, any free port. Text that is no number also gives 0.
    if (port < 0 || port > 65535 || peer.Start(port) == 0) {
        std::fprintf(stderr, "xemo_centrepeer: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("xemo_centrepeer: listening on 127.0.0.1:%d\n", peer.Port());
    // Output to a pipe is buffered; the flush lets a waiting parent process read the port at once.
    std::fflush(stdout);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    return app.exec();
}
