// Making the centre's browser view: the engine's library is loaded the first time one is made.
#include "trading/connection/centreview/CentreView.h"

#include "platform/Library.h"
#include "platform/Paths.h"

#include <QOpenGLContext>

// Qt GUI's setter of the OpenGL context that it shares among the contexts that ask for sharing.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The web engine draws through OpenGL contexts shared with the one Qt keeps for sharing, and reads that
// context when it starts. Qt makes it with the application only when asked before the application exists
// (Qt::AA_ShareOpenGLContexts), which would cost every start of the program; it is made here instead, once,
// before the engine's library comes in. Where there is no OpenGL (the offscreen platform) it stays invalid
// and the engine draws in software.
void ShareOpenGLContext() {
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext; // kept for the rest of the run, as Qt keeps its own
    context->create();
    qt_gl_set_global_share_context(context);
}

struct Library {
    CentreViewCreateFn create = nullptr;
    std::string error;
};

Library Load() {
    Library l;
    ShareOpenGLContext();
    const std::string path = plat::JoinPath(plat::ExecutableFolder(), kCentreViewLibrary);
    plat::LibraryHandle lib = plat::LoadLibrary(path);
    if (!lib) {
        l.error = plat::LibraryError();
        return l;
    }
    auto version = reinterpret_cast<CentreViewVersionFn>(plat::GetProcAddress(lib, "XemoCentreViewVersion"));
    l.create = reinterpret_cast<CentreViewCreateFn>(plat::GetProcAddress(lib, "XemoCreateCentreView"));
    if (!version || !l.create || version() != kCentreViewVersion) {
        l.create = nullptr;
        l.error = path + ": another build's library";
        plat::FreeLibrary(lib);
    }
    // Loaded, the library stays: the engine cannot be shut down and started again within one run.
    return l;
}

} // namespace

CentreView* CreateCentreView(QWidget* parent, const std::string& trustedPem, std::string* error) {
    static const Library library = Load();
    if (!library.create) {
        if (error) *error = library.error;
        return nullptr;
    }
    return library.create(parent, trustedPem.data(), trustedPem.size());
}
