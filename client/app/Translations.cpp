// Qt's Chinese catalogues, loaded into translators that live as long as the program.
#include "Translations.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallChineseTranslations() {
    static bool installed = false;
    if (installed) return true;
    const QString folders[] = {QString::fromStdString(plat::ResolvePath(".\\translations")),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // qtbase holds the dialogs' and buttons' texts; qt_zh_CN is the older catalogue that loads it, kept for
    // the installations that only ship that one.
    for (const char* name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        for (const QString& folder : folders) {
            auto* t = new QTranslator(QCoreApplication::instance());
            if (t->load(QString::fromLatin1(name), folder) && QCoreApplication::installTranslator(t)) {
                installed = true;
                break;
            }
            delete t;
        }
        if (installed) break;
    }
    return installed;
}
