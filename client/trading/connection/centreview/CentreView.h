// The browser view of the margin monitoring centre's form. The web engine lives in a library of our own,
// libxemo_centreview.so beside the program, which is loaded the first time a view is made: a program that
// never opens the form neither loads nor starts the engine.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class QWidget;

class CentreView {
public:
    virtual ~CentreView() = default;
    // The view's widget; its parent owns it (and with it this object).
    virtual QWidget* Widget() = 0;
    // Sends a form-urlencoded body to url in the view as a browser submits a form (POST), with no page
    // read from or written to a cache; what answers is shown in the view.
    virtual void PostForm(const std::string& url, const std::string& body) = 0;
    // The address of the page shown (empty before the first), and whether a page is loading.
    virtual std::string Url() const = 0;
    virtual bool Loading() const = 0;
    // Certificate errors of the peers met so far: accepted (the centre's own certificate) and refused.
    virtual int CertificatesAccepted() const = 0;
    virtual int CertificatesRefused() const = 0;
    // Runs a script in the page shown; done gets its result as text, on the user interface thread, unless
    // the view has gone by then.
    virtual void RunScript(const std::string& script, std::function<void(const std::string&)> done) = 0;
};

// Makes a view inside parent. trustedPem: the certificates (PEM) whose holder is taken as the centre when
// its certificate fails the system's checks. Null, with the reason in *error, when the engine's library
// cannot be loaded.
CentreView* CreateCentreView(QWidget* parent, const std::string& trustedPem, std::string* error);

// The library's entry (C linkage, looked up by name); kCentreViewVersion guards against another build.
inline constexpr int kCentreViewVersion = 1;
inline constexpr const char* kCentreViewLibrary = "libxemo_centreview.so";
extern "C" {
using CentreViewVersionFn = int (*)();
using CentreViewCreateFn = CentreView* (*)(QWidget* parent, const char* trustedPem, size_t trustedLength);
}
