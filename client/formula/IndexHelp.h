// What the formula language has besides callable functions (drawing statements, style keywords,
// operators), in the function table's record form, for the function picker and its help texts.
#pragma once

#include "formula/IndexTypes.h"

#include <cstdint>

// The 43 records in their order; help texts are GBK, lines separated by line feeds.
uint32_t GetIndexHelpCount();
bool GetIndexHelpByIndex(uint32_t i, IndexFunctionInfo* out);
// The record of that name, compared without regard to case.
bool FindIndexHelp(const char* name, IndexFunctionInfo* out);
