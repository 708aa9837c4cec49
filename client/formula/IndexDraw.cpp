// Drawing statements: the record, its parsing and its calculation.
#include "IndexDraw.h"

#include "IndexCompiler.h"
#include "Qzindex.h"
#include "foundation/BaseLib.h"

CQzIndexDraw::~CQzIndexDraw() {
    delete condition;
    for (CQzIndexExpression*& a : arguments) {
        delete a;
        a = nullptr;
    }
    if (bits) MemFree(bits);
    for (double*& v : values)
        if (v) {
            MemFree(v);
            v = nullptr;
        }
    if (bitmap && bitmapFree) bitmapFree(bitmap);
    DestroyList(next);
}

bool CQzIndexDraw::HasBits(uint32_t kind) {
    switch (kind) {
    case DRAW_BKBMP:
    case DRAW_GBK:
    case DRAW_KLINE:
    case DRAW_BARLINE:
    case DRAW_NONE:
        return false;
    default:
        return true;
    }
}

int CQzIndexDraw::ValueCount(uint32_t kind) {
    switch (kind) {
    case DRAW_TEXT:
    case DRAW_ICON:
    case DRAW_BMP:
    case DRAW_PARTLINE:
    case DRAW_POLYLINE:
        return 1;
    case DRAW_FILLRGN:
        return 2;
    case DRAW_NUMBER:
        return 3;
    case DRAW_STICKLINE:
    case DRAW_KLINE:
    case DRAW_BARLINE:
    case DRAW_LINE:
    case DRAW_SL:
        return 4;
    default:
        return 0;
    }
}

void CQzIndexDraw::RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam) {
    for (CQzIndexDraw* d = this; d; d = d->next) {
        if (d->condition) d->condition->RequestData(window, seriesKind, seriesParam);
        for (CQzIndexExpression* a : d->arguments)
            if (a) a->RequestData(window, seriesKind, seriesParam);
    }
}

bool CQzIndexDraw::UsesInstrument(STKPTR instrument) const {
    if (condition && condition->UsesInstrument(instrument)) return true;
    for (CQzIndexExpression* a : arguments)
        if (a && a->UsesInstrument(instrument)) return true;
    return false;
}

void CQzIndexDraw::Calculate(CQzIndex*, const char*, uint8_t, int32_t, const STKINFO*, const KLineBar*,
                             uint32_t, uint32_t, uint32_t) {}

int CQzIndex::ParseDrawStatement(const char* text, bool) {
    return Fail("语法错误。", 0, 1) ? 0 : 0;
}
