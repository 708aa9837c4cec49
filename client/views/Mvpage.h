// Reading a page from its file into the split tree, the default page, and saving a page in place.
#pragma once

#include "views/PageFile.h"

#include <string>

class TMultiViewMain;

// Sets the page's path, then builds its tree from the file, or the default page when the file cannot be
// read. A file that fails the checks is set aside as "<name>.damaged" (never deleted) and the user is
// told. Always true.
bool ReadPageFile(TMultiViewMain* page, const std::string& path);
// One quote list; the page's path becomes "Default".
void BuildDefaultPage(TMultiViewMain* page);

// Writes the page's tree to path through a temporary file renamed over the old one; the stored page
// name is kept (name used for a new file). False with a reason when nothing could be written.
bool WritePageFile(TMultiViewMain* page, const std::string& path, const std::string& name,
                   std::string* error);

// Mode 0 save, 2 automatic save: in place over the page's own file. 1 when written, 0 when there is
// nothing to write (no path, default or system page), -1 when writing failed (reason in *error).
int SavePageInPlace(TMultiViewMain* page, std::string* error);

// Save as a new user page named name (GBK): the first free number, appended to the page list, the
// index and LP3.DAT written, the list reloaded. 1 saved, 0 no free page (the user is told), -1 failed.
int SavePageAsNew(TMultiViewMain* page, const std::string& name, std::string* error);

// Makes every page read its file through ReadPageFile.
void InstallPageFileReader();
