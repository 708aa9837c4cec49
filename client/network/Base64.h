// Base64 of NUL-terminated texts, one line, for proxy authorisation headers.
#pragma once

// output needs room for 4 * ceil(strlen(text) / 3) + 1 bytes.
void Base64Encode(const char* text, char* output);
// The four characters of one group of one to three bytes.
void Base64EncodeGroup(const unsigned char* group, int count, char* output);
