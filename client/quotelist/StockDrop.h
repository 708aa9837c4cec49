// The drag-and-drop hand-off between views: a dragged security travels as the text "market short
// name,code"; the receiving pane writes it to a numbered file in the user's folder and posts
// WM_DROP_STOCK with the number; the view then reads and deletes the file.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>
#include <string>

// The drag text of a security ("%s,%s": market short name, code; GBK), empty when it has none.
std::string StockDragText(const STKPTR& s);
// The hand-off file of number n.
std::string StockDropFile(uint32_t n);
// Writes the drag text as a hand-off file (the first comma a NUL, then a final NUL), trying numbers from
// *n up; false when the text is not a drag text of at most maxBytes - 1 characters or no file was written.
bool WriteStockDrop(const std::string& textGbk, uint32_t* n, size_t maxBytes);
// The security of hand-off file n (none when the store does not know it); the file is deleted.
STKPTR ReadStockDrop(uint32_t n);
