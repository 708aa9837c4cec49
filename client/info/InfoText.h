// What the information views share about their texts: opening a link the user clicked in a text, and
// printing lines under a heading.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

// A link clicked in a read-only text: only web addresses open, in the desktop's browser. A link longer
// than 511 characters or one that no browser takes is reported in a message box.
void OpenTextLink(const std::string& link);

// Asks for a printer and prints the heading (with the current year), a rule and the lines. With morePages
// the lines go on over further pages; without, the printout ends with the first page. False when the user
// cancels or nothing can be printed.
bool PrintTextLines(QWidget* owner, const QString& heading, const QStringList& lines, bool morePages);
