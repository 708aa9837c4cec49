// The last-page file "%sLP3.DAT" of the user folder: a 260-byte NUL-filled path; "Default" names the
// built-in default page.
#pragma once

#include <string>

// The one reader of the file: the path it holds; empty when the file is missing or shorter than 260 bytes.
std::string ReadLastPageRecord();
// Writes the 260-byte NUL-filled path through a temporary file; false when it fails.
bool WriteLastPage(const std::string& path);
