// The options subsystem joins the program: the options data centre is made by the registry at every
// data-centre initialisation, the frame asks it about reloaded markets, opens option screening, saves
// the T-quote board's columns and releases the calculators at close, the pages make T-quote boards,
// the push client stores pushed figures in it and the quote lists read their option columns through
// the option calculator.
#include "OptionsInstall.h"

#include "mainframe/FrameSeams.h"
#include "marketdata/DataCenter.h"
#include "marketdata/QuoteColumnId.h"
#include "network/PushServices.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "options/gui/Optionfilterform.h"
#include "options/gui/Repttstlform.h"
#include "quotelist/QuoteColumns.h"

#include <memory>

namespace {

// The entries look the calculator or the data centre up when they are called, so a data centre
// made anew by a later initialisation is used without installing again.
void InstallFrameSeams() {
    FrameSeams& s = GetFrameSeams();
    s.isOptionMarket = [](int marketCode) {
        return GetOptionsCalculator()->IsOptionMarket(static_cast<int16_t>(marketCode));
    };
    s.initOptionsData = [] {
        // Before a data centre exists there is nothing to initialise, and the call passes without
        // effect.
        if (OptionsDataCenter* c = GetOptionsDataCenter()) c->Init(0);
    };
    s.releaseCalculators = [] {
        // Clear goes through the instance, so it has to run before Release gives that instance up.
        CalcCenter::Instance()->Clear();
        CalcCenter::Release();
    };
    s.saveColumnLayouts = [] { TReportTStl::SaveColumnLayouts(); };
    s.showOptionFilter = [](QWidget* owner) { ShowOptionFilter(owner); };
}

// Sets just two members of the shared table; the requests to the info client are set in the same
// table elsewhere, so the table must not be replaced as a whole.
void InstallPushServices() {
    PushServices& p = GetPushServices();
    // The field number is cast to OptionsField unchecked, so the caller's numbers must match the
    // enum's values and size must fit what value points to. Without a data centre the figure is
    // dropped.
    p.setOptionsField = [](const STKPTR& stock, const void* value, uint16_t field, int size) {
        if (OptionsDataCenter* c = GetOptionsDataCenter())
            c->SetOptionsField(stock, static_cast<OptionsField>(field), value, size);
    };
    p.setExpireDate = [](const STKPTR& stock, PACKTIME expiry) {
        OptionsDataCenter* c = GetOptionsDataCenter();
        if (!c) return;
        c->SetExpireDate(stock, expiry);
        // The flag goes in after the date it confirms, as a single byte, which is why the size
        // passed is 1.
        const uint8_t confirmed = 1;
        c->SetOptionsField(stock, OptionsField::ExpireDateConfirmed, &confirmed, 1);
    };
}

// Returns what the calculator returns. An unknown column gives false and leaves value untouched;
// for the columns listed here value is dereferenced and must not be null.
bool OptionFigure(STKPTR option, int column, double* value) {
    const OptionsCalculator* calc = GetOptionsCalculator();
    switch (column) {
    case COL_INTRINSIC:
        return calc->GetIntrinsicValue(option, *value);
    case COL_TIME_VALUE:
        return calc->GetTimeValue(option, *value);
    case COL_LEVERAGE:
        return calc->GetLeverageRatio(option, *value);
    case COL_PREMIUM:
        return calc->GetPremiumRate(option, *value);
    case COL_HIST_VOL:
        return calc->GetHistoricalVolatility(option, *value);
    case COL_IMPL_VOL:
        return calc->GetImpliedVolatility(option, *value);
    case COL_MONEYNESS: // the column shows Delta
        return calc->GetDelta(option, *value);
    case COL_REAL_LEVERAGE:
        return calc->GetRealLeverage(option, *value);
    default:
        return false;
    }
}

void InstallQuoteListQueries() {
    OptionQueries& q = GetOptionQueries();
    q.underlyingOf = [](STKPTR option) { return GetOptionsCalculator()->GetUnderlyingOf(option); };
    q.figure = OptionFigure;
    q.strikePrice = [](STKPTR option) {
        return static_cast<uint32_t>(GetOptionsCalculator()->GetStrikePrice(option));
    };
    // Here which selects the date: 0 expiry, 1 first exercise day, 2 last exercise day. Another
    // number gives false and date stays as it was.
    q.date = [](STKPTR option, int which, PACKTIME* date) {
        const OptionsCalculator* calc = GetOptionsCalculator();
        switch (which) {
        case 0:
            return calc->GetExpireDate(option, *date);
        case 1:
            return calc->GetExerciseBeginDate(option, *date);
        case 2:
            return calc->GetExerciseEndDate(option, *date);
        default:
            return false;
        }
    };
    q.exerciseStyle = [](STKPTR option, int* style) {
        // The calculator fills a local int32_t first, so the caller's style is written only on
        // success.
        int32_t v = 0;
        if (!GetOptionsCalculator()->GetExerciseStyle(option, v)) return false;
        *style = v;
        return true;
    };
    q.exerciseRatio = [](STKPTR option, int* ratio) {
        int32_t v = 0;
        // As with the style, a failed lookup leaves the caller's ratio unchanged.
        if (!GetOptionsCalculator()->GetExerciseRatio(option, v)) return false;
        *ratio = v;
        return true;
    };
    q.hasOptionsData = [](STKPTR stock) { return GetOptionsCalculator()->IsOption(stock); };
    // Writes a delta supplied by the caller into the data centre; the size passed is that of a
    // double, so the field must be stored as one.
    q.setDelta = [](STKPTR option, double delta) {
        if (OptionsDataCenter* c = GetOptionsDataCenter())
            c->SetOptionsField(option, OptionsField::Delta, &delta, sizeof(delta));
    };
}

} // namespace

void InstallOptions() {
    // Each call of the factory makes a new data centre and passes its ownership to the caller with
    // the unique_ptr.
    DataCenter::SetFactory(DC_OPTIONS, [] { return std::make_unique<OptionsDataCenter>(); });
    RegisterOptionBoardViews();
    InstallFrameSeams();
    InstallPushServices();
    InstallQuoteListQueries();
}
