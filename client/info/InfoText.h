// What the information views share about their texts: a text shown with its addresses as links that
// open in the browser when clicked, and printing lines under a heading.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <string>

class QTextBrowser;
class QWidget;

// The web addresses of a text, as a rich edit's automatic address detection finds them: each from
// "http://", "https://" or "www." to the first character no address holds, trailing punctuation left
// out. Offsets and lengths in the text's characters.
struct TextLink {
    int start = 0, length = 0;
    QString address; // what a click opens ("www." addresses with "http://" before them)
};
QList<TextLink> FindTextLinks(const QString& text);

// A click on a link of box opens it (OpenLinkOrTell: a link of more than 511 characters or one that no
// browser takes is told in a box). Called once for each box.
void OpenLinksOnClick(QTextBrowser* box);
// Shows the text as it is, its addresses as links.
void ShowTextWithLinks(QTextBrowser* box, const QString& text);

// The links' colour in a box of the palette: its link colour when that stands out from the box's
// background (a contrast ratio of 4.5 at least), else a blue that does.
QColor ReadableLinkColour(const QPalette& palette);
// The contrast ratio of two colours by their relative luminance, 1 to 21.
double ColourContrast(const QColor& a, const QColor& b);

// An address of the settings as the browser is given it: "http://" before one that names no web scheme
// ("http:" or "https:", in any case), at most 255 characters. Empty stays empty.
std::string WebAddressOfSetting(const std::string& address);

// Asks for a printer and prints the heading (with the current year), a rule and the lines. With morePages
// the lines go on over further pages; without, the printout ends with the first page. False when the user
// cancels or nothing can be printed.
bool PrintTextLines(QWidget* owner, const QString& heading, const QStringList& lines, bool morePages);
