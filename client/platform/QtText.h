// Qt's text at the GUI's edge as the program's GBK text.
#pragma once

#include "platform/Text.h"

#include <QString>

#include <string>

namespace plat {

// What a widget shows or the user typed, as the GBK text the records and files keep.
inline std::string QStringToGbk(const QString& text) {
    return Utf8ToGbk(text.toStdString());
}

} // namespace plat
