// Qt's Chinese catalogues, loaded into translators that live as long as the program, the few texts
// those catalogues lack, and Chinese (China) as the locale of Qt's dates, month and day names.
#include "Translations.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

// Texts of Qt's widgets that its Chinese catalogue does not hold (the file dialog's type column).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const struct {
            const char* source;
            const char* text;
        } kTexts[] = {{"Folder", "文件夹"},
                      {"File Folder", "文件夹"},
                      {"Drive", "驱动器"},
                      {"Shortcut", "快捷方式"},
                      {"Unknown", "未知"}};
        for (const auto& t : kTexts)
            if (std::strcmp(source, t.source) == 0) return QString::fromUtf8(t.text);
        return {};
    }
};

} // namespace

void UseChineseLocaleForQt() {
    // The system locale's time category names how Qt writes file dates (the file dialog's list); the
    // default locale everything else of Qt's (calendars, date edits, month and day names).
    qputenv("LC_TIME", "zh_CN.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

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
    // Installed last, asked first: it answers only what the catalogue lacks.
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    return installed;
}
