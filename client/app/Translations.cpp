// Qt's Chinese catalogues, loaded into translators that live as long as the program, the few texts
// those catalogues lack, and Chinese (China) as the locale of Qt's dates, month and day names.
#include "Translations.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QTreeView>

#include <cstring>

namespace {

// Texts of Qt's widgets that its Chinese catalogue does not hold (the file dialog's type column), or holds
// in a word a file list does not use (a file's size is its 大小, not its 体积).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source) return {};
        static const struct {
            const char* context;
            const char* source;
            const char* text;
        } kTexts[] = {{"QAbstractFileIconProvider", "Folder", "文件夹"},
                      {"QAbstractFileIconProvider", "File Folder", "文件夹"},
                      {"QAbstractFileIconProvider", "Drive", "驱动器"},
                      {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
                      {"QAbstractFileIconProvider", "Unknown", "未知"},
                      {"QFileSystemModel", "Size", "大小"}};
        for (const auto& t : kTexts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.text);
        return {};
    }
};

// Qt gives the file dialog's date column the width of an English date ("10/29/81 02:02PM"); the Chinese
// dates of its list are wider and were cut. Each file dialog, as it is shown, gets the column as wide as
// the widest date the list can show.
class FileDialogDates : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        QTreeView* list = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        if (!list || list->header()->count() < 4) return false;
        // The file list writes its dates in the system locale's short form.
        const QString widest = QLocale::system().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)),
                                                          QLocale::ShortFormat);
        const int need = list->fontMetrics().horizontalAdvance(widest + QStringLiteral("  ")) + 16;
        if (list->header()->sectionSize(3) < need) list->header()->resizeSection(3, need);
        return false;
    }
};

} // namespace

void FitFileDialogsToChineseDates() {
    static QPointer<FileDialogDates> filter; // goes with the application that owns it
    if (filter || !QCoreApplication::instance()) return;
    filter = new FileDialogDates(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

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
