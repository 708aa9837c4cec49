// Qt's own Chinese texts: the standard dialogs (print, file, colour, font) and the buttons of every
// message box and button box speak Chinese whatever the machine's locale is.
#pragma once

// Chinese (China) for Qt's dates, month and day names, file dates included; before the application is
// made.
void UseChineseLocaleForQt();

// Installs Qt's Chinese translations on the running application (once; before any window is made). The
// catalogues come from the program folder's translations\ when one is there, else from Qt's own
// translations folder. False when none could be loaded (the dialogs then stay in Qt's English).
bool InstallChineseTranslations();

// Qt's file dialogs, whenever one is shown, give their date column the width of the Chinese dates their
// list shows (once; after the application is made).
void FitFileDialogsToChineseDates();
