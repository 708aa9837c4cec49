// The built-in function table with its help texts, the lookups over it, the engine's three buffer
// pools and the call-site cache lists.
#include "IndexFunctions.h"

#include "IndexBodies.h"
#include "Qzindex.h"
#include "foundation/BaseLib.h"
#include "foundation/EBufferPool.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Turns function names into table positions, records or body pointers, and manages the memory
// behind the series bodies' caches. The name lookups all go through FindFunctionIndex, a binary
// search over kTable; CopyOut then fills a caller's record, while the other getters read a single
// column of the row. For the caches, IndexCacheList::Take draws a record from one of three pools
// and links it under its call site, and Release undoes both steps. BeginCall must run before Find
// or Take, so that records of an earlier pass are gone first. One counter, g_liveRecords, is
// shared by all lists.
struct FunctionEntry {
    const char* name;
    uint8_t category;
    int32_t minArgs;
    int32_t maxArgs;
    uint32_t flags;
    IndexFunctionBody body;
    const char* help; // UTF-8; converted to GBK when a record is copied out
};

// Sorted as a comparison that ignores case sorts them: digits before letters, a name before its own
// extensions. The binary search relies on it.
const FunctionEntry kTable[] = {
    {"ABS", FUNC_CAT_ARITH, 1, 1, 0, FnAbs,
     "求绝对值。\n用法：ABS(X)\n说明：返回X的绝对值。\n示例：ABS(-5)返回5。"},
    {"ACOS", FUNC_CAT_MATH, 1, 1, 0, FnAcos, "求反余弦值。\n用法：ACOS(X)\n说明：返回X的反余弦值（弧度）。"},
    {"AMOUNT", FUNC_CAT_QUOTE, 0, 0, 0, FnAmount,
     "求持仓量（期货）或成交金额（股票）。\n用法：AMOUNT\n说明：期货品种返回持仓量，其它品种返回成交金额。"},
    {"ASIN", FUNC_CAT_MATH, 1, 1, 0, FnAsin, "求反正弦值。\n用法：ASIN(X)\n说明：返回X的反正弦值（弧度）。"},
    {"ATAN", FUNC_CAT_MATH, 1, 1, 0, FnAtan, "求反正切值。\n用法：ATAN(X)\n说明：返回X的反正切值（弧度）。"},
    {"AVEDEV", FUNC_CAT_STAT, 2, 2, 0, FnAveDev,
     "求平均绝对偏差。\n用法：AVEDEV(X,N)"
     "\n参数：N建议小于8192，否则将计算缓慢；若N为0则从第一个有效周期开始计算。"},
    {"BACKSET", FUNC_CAT_REF, 2, 2, 3, FnBackSet,
     "逆向赋值。注意：此函数为未来函数。\n用法：BACKSET(X,N)"
     "\n说明：当X不为0时，将最近N周期的数值设为1；否则返回0。"},
    {"BARPOS", FUNC_CAT_TIME, 0, 0, 0, FnBarPos,
     "求当前周期的位置。\n用法：BARPOS\n说明：返回从第一个周期起的序号，第一个周期为1。"},
    {"BARSCOUNT", FUNC_CAT_REF, 0, 1, 0, FnBarsCount,
     "求总周期数。\n用法：BARSCOUNT 或 "
     "BARSCOUNT(X)\n说明：返回参与计算的周期总数，同DATACOUNT；参数X不参与计算。"},
    {"BARSLAST", FUNC_CAT_REF, 1, 1, 0, FnBarsLast,
     "求上一次条件成立到当前的周期数。\n用法：BARSLAST(X)\n示例：BARSLAST(CLOSE>OPEN)"
     "表示上一个阳线到当前的周期数。"},
    {"BARSSINCE", FUNC_CAT_REF, 1, 1, 0, FnBarsSince,
     "求第一次条件成立到当前的周期数，如返回0表示条件从未成立。\n用法：BARSSINCE(X)"},
    {"BARSTATUS", FUNC_CAT_TIME, 0, 0, 0, FnBarStatus,
     "求当前周期的位置状态。\n用法：BARSTATUS\n返回值：1为第一个周期，2为最后一个周期，0为中间周期。"},
    {"BETWEEN", FUNC_CAT_LOGIC, 3, 3, 0, FnBetween,
     "求是否介于两个数之间。\n用法：BETWEEN(A,B,C)\n说明：A介于B和C之间时返回1，否则返回0。"},
    {"BONDSINFO", FUNC_CAT_REF, 1, 1, 0, FnBondsInfo,
     "取当前品种对应序号Index的债券信息数据。\n用法：BONDSINFO(Index)\n参数：02 –发行日期\n03 "
     "–开始计息日\n04 –到期日\n"
     "05 –期限\n06 –发行价\n07 –面额\n08 –票面利率\n09 –到期天数\n10 "
     "–付息方式，0（贴现）、1（到期还本付息）、2（多次付息）\n"
     "11 –每年付息频率，对多次付息债券有效\n20 –市场全价\n21 –市场净价\n22 –市场收益率（%）\n23 "
     "–市场修正久期\n24 –市场凸性\n"
     "25 –市场基点价值\n40 –三月（国债期货）转换因子\n41 –六月（国债期货）转换因子\n42 "
     "–九月（国债期货）转换因子\n"
     "43 –十二月（国债期货）转换因子"},
    {"BONDSINFO2", FUNC_CAT_REF, 2, 2, 0, FnBondsInfo2,
     "取指定品种对应序号Index的债券信息数据。\n用法：BONDSINFO2('Code',Index)"
     "\n说明：Code为空时取当前品种；Index的含义同BONDSINFO。"},
    {"BONDYIELD", FUNC_CAT_REF, 0, 0, 0, FnBondYield, "取当前周期的债券到期收益率（%）。\n用法：BONDYIELD"},
    {"C", FUNC_CAT_QUOTE, 0, 0, 0, FnClose, "求收盘价。\n用法：C\n说明：同CLOSE。"},
    {"CEILING", FUNC_CAT_ARITH, 1, 1, 0, FnCeiling,
     "向上取整函数。\n用法：CEILING(X)\n示例：CEILING(-2.8)返回-2。"},
    {"CLOSE", FUNC_CAT_QUOTE, 0, 0, 0, FnClose, "求收盘价。\n用法：CLOSE 或 C"},
    {"COLORRGB", FUNC_CAT_DRAW, 3, 3, 0, FnColorRgb,
     "计算颜色值。\n用法：COLORRGB(R,G,B)\n参数：R、G、B为红、绿、蓝分量，取值0-255。"},
    {"COS", FUNC_CAT_MATH, 1, 1, 0, FnCos, "求余弦值。\n用法：COS(X)\n参数：X为弧度。"},
    {"COUNT", FUNC_CAT_REF, 2, 2, 0, FnCount,
     "求满足条件的周期数。\n用法：COUNT(X,N)"
     "\n说明：统计最近N周期中满足条件X的周期数\n参数：N建议小于1024，否则将计算缓慢；若N为0则从第一个有效周期"
     "开始计算。"},
    {"CROSS", FUNC_CAT_LOGIC, 2, 2, 0, FnCross,
     "判断是否交叉。\n用法：CROSS(A,B)\n说明：当A从下方向上穿过B时返回1，否则返回0。"},
    {"CURRENTDATE", FUNC_CAT_TIME, 0, 0, 0, FnCurrentDate,
     "求当前（计算时）的年月日。\n用法：CURRENTDATE\n返回值：(年-1900)*10000+月*100+日。"},
    {"CURRENTTIME", FUNC_CAT_TIME, 0, 0, 0, FnCurrentTime,
     "求当前（计算时）的时分秒。\n用法：CURRENTTIME\n返回值：时*10000+分*100+秒。"},
    {"DATACOUNT", FUNC_CAT_REF, 0, 0, 0, FnDataCount, "求总周期数。\n用法：DATACOUNT"},
    {"DATAPERIOD", FUNC_CAT_OTHER, 0, 0, 0, FnDataPeriod,
     "取当前周期。\n用法：DATAPERIOD\n返回值：1为1分、2为5分、3为15分、4为30分、5为60分、6为日、7为周、8为月"
     "、9为年、10为多日、11为多分。"},
    {"DATE", FUNC_CAT_TIME, 0, 0, 0, FnDate,
     "求当前周期的年月日。\n用法：DATE\n返回值：(年-1900)*10000+月*100+日，例如2006年1月1日为1060101。"},
    {"DAY", FUNC_CAT_TIME, 0, 0, 0, FnDay, "求当前周期的日期。\n用法：DAY\n返回值：1-31。"},
    {"DAYSTOEXPIRED", FUNC_CAT_TIME, 1, 1, 0, FnDaysToExpired,
     "取期货商品距离最后交易日的天数，包含最后交易日。\n用法：DAYSTOEXPIRED('Code')"
     "\n说明：Code为空时取当前品种。"},
    {"DEVSQ", FUNC_CAT_STAT, 2, 2, 0, FnDevSq,
     "求数据偏差平方和。\n用法：DEVSQ(X,N)"
     "\n参数：N建议小于8192，否则将计算缓慢；若N为0则从第一个有效周期开始计算。"},
    {"DMA", FUNC_CAT_REF, 2, 2, 0, FnDma,
     "求动态移动平均。\n用法：DMA(X,A)\n说明：计算X的动态移动平均。A为平滑因子，必须大于0小于1。"},
    {"EMA", FUNC_CAT_REF, 2, 2, 0, FnEma,
     "求指数平滑移动平均。\n用法：EMA(X,N)\n说明：Y=(2*X+(N-1)*Y')/(N+1)，Y'为上一周期的Y值。"},
    {"EMA2", FUNC_CAT_REF, 2, 2, 0, FnWma,
     "求加权移动平均。\n用法：EMA2(X,N)"
     "\n说明：计算X最近N周期的加权移动平均，同WMA\n参数：N建议小于1024，否则将计算缓慢；若N为0则从第一个有效"
     "周期开始计算。"},
    {"EXP", FUNC_CAT_MATH, 1, 1, 0, FnExp, "求指数。\n用法：EXP(X)\n说明：返回e的X次幂。"},
    {"EXPIREDATE", FUNC_CAT_TIME, 1, 1, 0, FnExpireDate,
     "取期货商品的最后交易日。\n用法：EXPIREDATE('Code')\n返回值：商品的最后交易日，格式yyyymmdd。"},
    {"FILTER", FUNC_CAT_REF, 2, 2, 2, FnFilter,
     "信号过滤。\n用法：FILTER(X,N)\n说明：当X不为0时，返回1并将接下来N周期的数值置0；否则返回0。"},
    {"FLOOR", FUNC_CAT_ARITH, 1, 1, 0, FnFloor, "向下取整函数。\n用法：FLOOR(X)\n示例：FLOOR(-2.8)返回-3。"},
    {"FRACPART", FUNC_CAT_ARITH, 1, 1, 0, FnFracPart,
     "取小数部分。\n用法：FRACPART(X)\n示例：FRACPART(-2.8)返回-0.8。"},
    {"H", FUNC_CAT_QUOTE, 0, 0, 0, FnHigh, "求最高价。\n用法：H\n说明：同HIGH。"},
    {"HHV", FUNC_CAT_REF, 2, 2, 0, FnHhv,
     "求最高值。\n用法：HHV(X,N)"
     "\n说明：计算X最近N周期的最高值\n参数：N建议小于1024，否则将计算缓慢；若N为0则从第一个有效周期开始计算"
     "。"},
    {"HIGH", FUNC_CAT_QUOTE, 0, 0, 0, FnHigh, "求最高价。\n用法：HIGH 或 H"},
    {"HISEXPDATE", FUNC_CAT_TIME, 0, 0, 0, FnHisExpDate,
     "取当前周期期货商品的最后交易日。\n用法：HISEXPDATE\n返回值：当前周期对应合约的最后交易日，格式yyyymmdd"
     "。"},
    {"HISEXPDAYS", FUNC_CAT_TIME, 0, 0, 0, FnHisExpDays,
     "取当前周期期货商品距离最后交易日的天数。\n用法：HISEXPDAYS\n说明：包含最后交易日。"},
    {"HOUR", FUNC_CAT_TIME, 0, 0, 0, FnHour, "求当前周期的小时数。\n用法：HOUR\n返回值：0-23。"},
    {"IF", FUNC_CAT_LOGIC, 3, 3, 0, FnIf,
     "条件取值函数。\n用法：IF(X,A,B)\n说明：若X不为0则返回A，否则返回B。"},
    {"IFELSE", FUNC_CAT_LOGIC, 3, 3, 0, FnIf,
     "条件取值函数。\n用法：IFELSE(X,A,B)\n说明：若X不为0则返回A，否则返回B，同IF。"},
    {"INTPART", FUNC_CAT_ARITH, 1, 1, 0, FnIntPart, "取整函数。\n用法：INTPART(X)\n说明：向零方向取整。"},
    {"ISCONTRACT", FUNC_CAT_OTHER, 1, 1, 0, FnIsContract,
     "当前是否为指定的品种。\n用法：ISCONTRACT('cu')、ISCONTRACT('cu1009')、ISCONTRACT('600100')。"},
    {"ISDOWN", FUNC_CAT_LOGIC, 0, 0, 0, FnIsDown,
     "当前周期是否收阴。\n用法：ISDOWN\n说明：收盘价低于开盘价时返回1，否则返回0。"},
    {"ISEQUAL", FUNC_CAT_LOGIC, 0, 0, 0, FnIsEqual,
     "当前周期是否平盘。\n用法：ISEQUAL\n说明：收盘价等于开盘价时返回1，否则返回0。"},
    {"ISLASTBAR", FUNC_CAT_LOGIC, 0, 0, 0, FnIsLastBar, "当前周期是否最后一个周期。\n用法：ISLASTBAR"},
    {"ISLASTPERIOD", FUNC_CAT_LOGIC, 0, 0, 0, FnIsLastBar,
     "当前周期是否最后一个周期，同ISLASTBAR。\n用法：ISLASTPERIOD"},
    {"ISSTOCK", FUNC_CAT_OTHER, 1, 1, 0, FnIsContract,
     "当前是否为指定的品种。\n用法：ISSTOCK('600100')\n说明：同ISCONTRACT。"},
    {"ISUP", FUNC_CAT_LOGIC, 0, 0, 0, FnIsUp,
     "当前周期是否收阳。\n用法：ISUP\n说明：收盘价高于开盘价时返回1，否则返回0。"},
    {"L", FUNC_CAT_QUOTE, 0, 0, 0, FnLow, "求最低价。\n用法：L\n说明：同LOW。"},
    {"LLV", FUNC_CAT_REF, 2, 2, 0, FnLlv,
     "求最低值。\n用法：LLV(X,N)"
     "\n说明：计算X最近N周期的最低值\n参数：N建议小于1024，否则将计算缓慢；若N为0则从第一个有效周期开始计算"
     "。"},
    {"LN", FUNC_CAT_MATH, 1, 1, 0, FnLn, "求自然对数。\n用法：LN(X)\n说明：X不大于0时返回0。"},
    {"LOG", FUNC_CAT_MATH, 1, 1, 0, FnLog, "求以10为底的对数。\n用法：LOG(X)\n示例：LOG(100)返回2。"},
    {"LONGCROSS", FUNC_CAT_LOGIC, 3, 3, 0, FnLongCross,
     "维持交叉函数。\n用法：LONGCROSS(A,B,N)"
     "\n说明：当A在最近N周期内都小于B，本周期从下方向上穿过B时返回1，否则返回0。"},
    {"LOW", FUNC_CAT_QUOTE, 0, 0, 0, FnLow, "求最低价。\n用法：LOW 或 L"},
    {"MA", FUNC_CAT_REF, 2, 2, 0, FnMa,
     "求简单移动平均。\n用法：MA(X,N)"
     "\n说明：计算X最近N周期的简单移动平均\n参数：N建议小于1024，否则将计算缓慢；若N为0则从第一个有效周期开始"
     "计算。"},
    {"MAX", FUNC_CAT_ARITH, 2, 16, 0, FnMax,
     "求最大值。\n用法：MAX(A,B,...)\n说明：返回2至16个参数中的最大值。"},
    {"MIN", FUNC_CAT_ARITH, 2, 16, 0, FnMin,
     "求最小值。\n用法：MIN(A,B,...)\n说明：返回2至16个参数中的最小值。"},
    {"MINUTE", FUNC_CAT_TIME, 0, 0, 0, FnMinute, "求当前周期的分钟数。\n用法：MINUTE\n返回值：0-59。"},
    {"MOD", FUNC_CAT_ARITH, 2, 2, 0, FnMod,
     "求模（求余）。\n用法：MOD(A,B)\n示例：MOD(13,10)返回3，MOD(-13,10)返回-3。"},
    {"MONTH", FUNC_CAT_TIME, 0, 0, 0, FnMonth, "求当前周期的月份。\n用法：MONTH\n返回值：1-12。"},
    {"NOT", FUNC_CAT_LOGIC, 1, 1, 0, FnNot,
     "求逻辑非（逻辑取反）。\n用法：NOT(X)\n说明：X为0时返回1，否则返回0。"},
    {"O", FUNC_CAT_QUOTE, 0, 0, 0, FnOpen, "求开盘价。\n用法：O\n说明：同OPEN。"},
    {"OPEN", FUNC_CAT_QUOTE, 0, 0, 0, FnOpen, "求开盘价。\n用法：OPEN 或 O"},
    {"POW", FUNC_CAT_MATH, 2, 2, 0, FnPow, "求幂。\n用法：POW(A,B)\n说明：返回A的B次幂。"},
    {"RANGE", FUNC_CAT_LOGIC, 3, 3, 0, FnRange,
     "范围判断。\n用法：RANGE(A,B,C)\n说明：B≤A≤C时返回1，否则返回0。"},
    {"REF", FUNC_CAT_REF, 2, 2, 0, FnRef,
     "向前引用。\n用法：REF(X,N)\n说明：返回N周期前的X值，例如日线上REF(CLOSE,1)表示昨收。"},
    {"REFX", FUNC_CAT_REF, 2, 2, 3, FnRefX,
     "向后引用。注意：此函数为未来函数。\n用法：REFX(X,N)\n说明：返回N周期后的X值，例如REFX(CLOSE,1)"
     "表示下一周期的收盘价。"},
    {"REVERSE", FUNC_CAT_ARITH, 1, 1, 0, FnReverse, "求相反数。\n用法：REVERSE(X)\n说明：返回-X。"},
    {"SAR", FUNC_CAT_STAT, 3, 3, 2, FnSar,
     "抛物转向。\n用法：SAR(N,S,M)\n说明：N为计算周期，S为步长，M为极值。例如SAR(10,2,20)"
     "表示10日抛物转向，步长为2%，极限值为20%。"},
    {"SAR_XEMO", FUNC_CAT_STAT, 3, 3, 2, FnSarXemo,
     "抛物转向（曜衡传统算法）。\n用法：SAR_XEMO(N,S,M)\n说明：N为计算周期，S为步长，M为极值。例如SAR_XEMO("
     "10,2,20)表示10日抛物转向，步长为2%，极限值为20%。"},
    {"SETTLE", FUNC_CAT_QUOTE, 0, 0, 0, FnSettle, "求结算价。\n用法：SETTLE"},
    {"SGN", FUNC_CAT_ARITH, 1, 1, 0, FnSgn,
     "正负判断。\n用法：SGN(X)\n返回值：X>0返回1，X<0返回-1，X=0返回0。"},
    {"SIN", FUNC_CAT_MATH, 1, 1, 0, FnSin, "求正弦值。\n用法：SIN(X)\n参数：X为弧度。"},
    {"SMA", FUNC_CAT_REF, 3, 3, 0, FnSma,
     "求移动平均。\n用法：SMA(X,N,M)\n说明：Y=(M*X+(N-M)*Y')/N，Y'为上一周期的Y值，N必须大于M。"},
    {"SQRT", FUNC_CAT_MATH, 1, 1, 0, FnSqrt, "求平方根（开平方）。\n用法：SQRT(X)\n说明：X不大于0时返回0。"},
    {"STD", FUNC_CAT_STAT, 2, 2, 0, FnStd,
     "求估算标准差。\n用法：STD(X,N)"
     "\n参数：N建议小于8192，否则将计算缓慢；若N为0则从第一个有效周期开始计算。"},
    {"STDP", FUNC_CAT_STAT, 2, 2, 0, FnStdP,
     "求总体标准差。\n用法：STDP(X,N)"
     "\n参数：N建议小于8192，否则将计算缓慢；若N为0则从第一个有效周期开始计算。"},
    {"STKTYPE", FUNC_CAT_OTHER, 0, 0, 0, FnStkType,
     "取市场类型。\n用法：STKTYPE\n返回值：0为国内股票指数、1为国内股票、6为外汇、7为国内期货、5为其它。"},
    {"SUM", FUNC_CAT_REF, 2, 2, 0, FnSum,
     "求和。\n用法：SUM(X,N)"
     "\n说明：计算X最近N周期的累加和。\n参数：N建议小于1024，否则将计算缓慢；若N为0则从第一个有效周期开始计算"
     "。"},
    {"T0TOTIME", FUNC_CAT_TIME, 1, 1, 0, FnT0ToTime,
     "秒数转换为时间。\n用法：T0TOTIME(X)\n说明：把自0点以来的秒数X转换为时分秒（hhmmss）。"},
    {"TAN", FUNC_CAT_MATH, 1, 1, 0, FnTan, "求正切值。\n用法：TAN(X)\n参数：X为弧度。"},
    {"TIME", FUNC_CAT_TIME, 0, 0, 0, FnTime, "求当前周期的时分秒。\n用法：TIME\n返回值：时*10000+分*100。"},
    {"TIME0", FUNC_CAT_TIME, 0, 0, 0, FnTime0, "求当前周期自该日0点以来的秒数。\n用法：TIME0"},
    {"TIMETOT0", FUNC_CAT_TIME, 1, 1, 0, FnTimeToT0,
     "时间转换为秒数。\n用法：TIMETOT0(X)\n说明：把时分秒（hhmmss）X转换为自0点以来的秒数。"},
    {"V", FUNC_CAT_QUOTE, 0, 0, 0, FnVol, "求成交量。\n用法：V\n说明：同VOL。"},
    {"VALUEWHEN", FUNC_CAT_LOGIC, 2, 2, 0, FnValueWhen,
     "条件更新函数。\n用法：VALUEWHEN(X,A)\n说明：当X不为0时返回A，否则返回上一次的返回值。"},
    {"VAR", FUNC_CAT_STAT, 2, 2, 0, FnVar,
     "求估算样本方差。\n用法：VAR(X,N)"
     "\n参数：N建议小于8192，否则将计算缓慢；若N为0则从第一个有效周期开始计算。"},
    {"VARP", FUNC_CAT_STAT, 2, 2, 0, FnVarP,
     "求总体样本方差。\n用法：VARP(X,N)"
     "\n参数：N建议小于8192，否则将计算缓慢；若N为0则从第一个有效周期开始计算。"},
    {"VOL", FUNC_CAT_QUOTE, 0, 0, 0, FnVol, "求成交量。\n用法：VOL 或 V"},
    {"WEEKDAY", FUNC_CAT_TIME, 0, 0, 0, FnWeekday,
     "求当前周期的星期数。\n用法：WEEKDAY\n返回值：0为星期日，1-6为星期一至星期六。"},
    {"WMA", FUNC_CAT_REF, 2, 2, 0, FnWma,
     "求加权移动平均。\n用法：WMA(X,N)"
     "\n说明：计算X最近N周期的加权移动平均\n参数：N建议小于1024，否则将计算缓慢；若N为0则从第一个有效周期开始"
     "计算。"},
    {"YEAR", FUNC_CAT_TIME, 0, 0, 0, FnYear, "求当前周期的年份。\n用法：YEAR"},
    {"ZIG", FUNC_CAT_STAT, 2, 2, 3, FnZig,
     "之字转向。注意：此函数为未来函数。\n用法：ZIG(K,N)\n说明：当价格变化量超过N%时转向。K取值：0-开盘价；1-"
     "最高价；2-最低价；3-收盘价；4-低点采用最低价，高点采用最高价。"},
};
constexpr uint32_t kTableSize = sizeof(kTable) / sizeof(kTable[0]);
// Adding or removing a row means changing this number too. It checks only the count: a row put in
// the wrong alphabetical place still compiles, but the search can then miss it or its neighbours.
static_assert(kTableSize == 100);

// Folds ASCII letters only, independent of locale; digits, underscores and bytes above 127 pass
// unchanged.
uint8_t UpperByte(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Case-insensitive comparison of a table name with a slice: negative when the table name sorts
// before the slice.
int CompareName(const char* tableName, const char* text, uint32_t length) {
    // The slice needs no terminator: past its end b is 0, which meets the table name's own
    // terminating zero. Table name MA against slice "MAX" compares 0 with 'X' at i = 2 and gives
    // -1; table name MAX against "ma" compares 'X' with 0 and gives 1. Only the slice is folded,
    // so a table name written with lower-case letters would never match.
    for (uint32_t i = 0;; ++i) {
        uint8_t a = static_cast<uint8_t>(tableName[i]);
        uint8_t b = i < length ? UpperByte(static_cast<uint8_t>(text[i])) : 0;
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
}

// The position is not checked here, so callers must pass one below kTableSize. A null out is
// accepted, which lets the Find functions serve as plain existence tests.
void CopyOut(uint32_t i, IndexFunctionInfo* out) {
    if (!out) return;
    // The GBK help texts are made once, on first use.
    static std::string helps[kTableSize];
    // Kept apart from the strings so that a text is converted once even if its conversion comes
    // out empty.
    static bool made[kTableSize] = {};
    if (!made[i]) {
        helps[i] = plat::Utf8ToGbk(kTable[i].help);
        made[i] = true;
    }
    const FunctionEntry& e = kTable[i];
    // The zero fill also terminates both texts: the two copies below stop one byte short of their
    // arrays, so the last byte stays 0.
    std::memset(out, 0, sizeof(*out));
    std::strncpy(out->name, e.name, sizeof(out->name) - 1);
    out->flags = e.flags;
    out->minArgs = e.minArgs;
    out->maxArgs = e.maxArgs;
    out->body = e.body;
    out->category = e.category;
    // The length is counted in GBK bytes, after conversion, and a text longer than the field is
    // cut to fit.
    std::memcpy(out->help, helps[i].data(), std::min(helps[i].size(), sizeof(out->help) - 1));
}

} // namespace

uint32_t GetFunctionCount() {
    return kTableSize;
}

// Positions run from 0 to 99 in name order, so a caller can list the whole table by counting up to
// GetFunctionCount. On false, out is left untouched.
bool GetFunctionByIndex(uint32_t i, IndexFunctionInfo* out) {
    if (i >= kTableSize) return false;
    CopyOut(i, out);
    return true;
}

// Returns the position or -1. For "ma" the probes are 49 (ISDOWN, too small), 74 (REVERSE, too
// large) and 61 (MA, equal).
int FindFunctionIndex(const char* text, uint32_t length) {
    // A table name longer than 15 bytes could not be found through this limit; the longest at
    // present, DAYSTOEXPIRED, has 13.
    if (!text || length == 0 || length > 15) return -1;
    // These two end checks do more than reject early. They establish that the text lies between
    // the first and last names, so a probe at the last row cannot compare too small, nor one at
    // row 0 too large. The neighbour reads at mid + 1 and mid - 1 below depend on that to stay
    // inside the table.
    if (CompareName(kTable[0].name, text, length) > 0) return -1;
    if (CompareName(kTable[kTableSize - 1].name, text, length) < 0) return -1;
    int lo = 0, hi = static_cast<int>(kTableSize) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareName(kTable[mid].name, text, length);
        if (c == 0) return mid;
        if (c < 0) {
            // The text sorts after row mid; if it also sorts before the next row, it falls in the
            // gap between them and is no function. "ISE" ends at the first probe this way: it lies
            // between ISDOWN and ISEQUAL.
            if (CompareName(kTable[mid + 1].name, text, length) > 0) return -1;
            lo = mid + 1;
        } else {
            // The mirror case: the text sorts before row mid but after the row preceding it.
            if (CompareName(kTable[mid - 1].name, text, length) < 0) return -1;
            hi = mid - 1;
        }
    }
    return -1;
}

bool FindFunction(const char* name, IndexFunctionInfo* out) {
    // The null test has to come before strlen; the check inside FindFunctionIndex would be too
    // late.
    if (!name) return false;
    int i = FindFunctionIndex(name, static_cast<uint32_t>(std::strlen(name)));
    if (i < 0) return false;
    CopyOut(static_cast<uint32_t>(i), out);
    return true;
}

bool FindFunctionInText(const char* text, uint32_t length, IndexFunctionInfo* out) {
    // No null test is needed for text, because FindFunctionIndex answers -1 for a null or empty
    // slice.
    int i = FindFunctionIndex(text, length);
    if (i < 0) return false;
    CopyOut(static_cast<uint32_t>(i), out);
    return true;
}

// An unknown name gives null, which CQzIndexFunction::Call takes as "no body" and evaluates to 0.
IndexFunctionBody GetFunctionBody(const char* name) {
    if (!name) return nullptr;
    int i = FindFunctionIndex(name, static_cast<uint32_t>(std::strlen(name)));
    return i < 0 ? nullptr : kTable[i].body;
}

IndexFunctionBody GetFunctionBodyInText(const char* text, uint32_t length) {
    int i = FindFunctionIndex(text, length);
    return i < 0 ? nullptr : kTable[i].body;
}

// Accepts the -1 of a failed FindFunctionIndex directly. The answer 0 is then the same as for a
// real function without flags, so a caller that must tell them apart has to test the position
// itself.
uint32_t GetFunctionFlags(int i) {
    return i >= 0 && static_cast<uint32_t>(i) < kTableSize ? kTable[i].flags : 0;
}
// 0 is also the true minimum of functions such as CLOSE or BARSCOUNT, so it does not show that the
// position was valid.
int32_t GetFunctionMinArgs(int i) {
    return i >= 0 && static_cast<uint32_t>(i) < kTableSize ? kTable[i].minArgs : 0;
}
int32_t GetFunctionMaxArgs(int i) {
    return i >= 0 && static_cast<uint32_t>(i) < kTableSize ? kTable[i].maxArgs : 0;
}

// ---- Pools.

EBufferPool* IndexSeriesPool = nullptr;
EBufferPool* IndexLongSeriesPool = nullptr;
EBufferPool* IndexStatePool = nullptr;

namespace {

// A buffer must hold the largest record any list on this pool takes, so a new record type for the
// pool has to join this maximum. The two present types carry the same bulk: 1024 doubles in one
// ring, or 512 in each of two, 8192 bytes either way.
constexpr uint32_t kSeriesBuffer = std::max(sizeof(IndexWindowRing), sizeof(CrossRingPair));
// The ring alone is 8192 doubles, 65536 bytes, eight times the values of a series record.
constexpr uint32_t kLongSeriesBuffer = sizeof(IndexLongWindowRing);
// Only the fixed part of a WholeSeriesRecord counts here; its bit and pivot arrays are separate
// heap blocks.
constexpr uint32_t kStateBuffer =
    std::max({sizeof(IndexStateRecord), sizeof(SarState), sizeof(WholeSeriesRecord)});

// The pools live from before the program's entry to its exit.
struct IndexBufferPools {
    // The pool pointers are constant-initialized to null before any constructor runs, so the null
    // tests in InitIndexBufferPools are reliable even at this early point.
    IndexBufferPools() { InitIndexBufferPools(); }
    ~IndexBufferPools() { FreeIndexBufferPools(); }
};
IndexBufferPools g_indexBufferPools;

} // namespace

// Each pool is tested by itself, so a repeated call changes nothing, and a call after
// FreeIndexBufferPools builds the pools again.
void InitIndexBufferPools() {
    if (!IndexSeriesPool) IndexSeriesPool = new EBufferPool(kSeriesBuffer, 32, 1, false);
    if (!IndexLongSeriesPool) IndexLongSeriesPool = new EBufferPool(kLongSeriesBuffer, 2, 1, false);
    if (!IndexStatePool) IndexStatePool = new EBufferPool(kStateBuffer, 128, 1, false);
}

// The pointers are reset because other code tests them: Take answers null without a pool, and
// InitIndexBufferPools creates only what is null.
void FreeIndexBufferPools() {
    delete IndexStatePool;
    IndexStatePool = nullptr;
    delete IndexLongSeriesPool;
    IndexLongSeriesPool = nullptr;
    delete IndexSeriesPool;
    IndexSeriesPool = nullptr;
}

// ---- Cache lists.

namespace {

// Goes up in Take and down in Release, nowhere else, so it is 0 when every list is empty.
int g_liveRecords = 0;

} // namespace

// Does not look for an existing record of the call site. The caller must have tried Find first, or
// the list would hold duplicates of which Find returns only the oldest.
IndexCallCache* IndexCacheList::Take(const IndexCalcContext* ctx, const void* callSite) {
    // The list stores the address of the pool pointer and reads it on each call, so a list may be
    // constructed before its pool exists.
    EBufferPool* pool = *pool_;
    auto* r = static_cast<IndexCallCache*>(pool ? pool->Get() : nullptr);
    // Nothing has been linked or counted yet, so a failed Take leaves the list as it was.
    if (!r) return nullptr;
    // BeginCall compares the pass of the head record only. That suffices as long as all records in
    // a list come from one pass, which holds when BeginCall precedes each Take.
    r->passId = ctx->passId;
    // The record claims to be up to date for this bar from now on, so the caller has to fill in
    // the matching state before the record is used again.
    r->lastBar = ctx->bar;
    r->next = nullptr;
    r->callSite = callSite;
    // Release frees whatever these pointers hold, so they must be null before the caller tries to
    // allocate; a record given back after a failed allocation then frees nothing stray.
    if (wholeSeries_) {
        auto* w = static_cast<WholeSeriesRecord*>(r);
        w->bits = nullptr;
        w->pivotCount = 0;
        w->pivots = nullptr;
    }
    // tail_ is null exactly when the list is empty; in that case the new record becomes the head
    // as well.
    if (tail_)
        tail_->next = r;
    else
        head_ = r;
    tail_ = r;
    ++g_liveRecords;
    return r;
}

// The record must be a non-null member of this list: the steps after the loop free and count it
// whether or not the search met it. The caller's pointer must not be used afterwards.
void IndexCacheList::Release(IndexCallCache* record) {
    IndexCallCache* prev = nullptr;
    for (IndexCallCache* r = head_; r; prev = r, r = r->next) {
        if (r != record) continue;
        if (prev)
            prev->next = r->next;
        else
            head_ = r->next;
        // Without this step the next Take would append to a record already returned. Releasing B
        // from the list A, B moves the tail to A; releasing a sole record sets it to null along
        // with the head.
        if (tail_ == r) tail_ = prev;
        break;
    }
    // The arrays go first, since their only pointers are inside the record about to be handed
    // back.
    if (wholeSeries_) {
        auto* w = static_cast<WholeSeriesRecord*>(record);
        if (w->bits) MemFree(w->bits);
        if (w->pivots) MemFree(w->pivots);
    }
    if (*pool_) (*pool_)->Put(record);
    --g_liveRecords;
}

// Release moves head_ on each time, which ends the loop. The head is found at the first step of
// its search, so clearing a list takes linear time.
void IndexCacheList::ReleaseAll() {
    while (head_)
        Release(head_);
}

// Walks this list alone, unlike IndexCacheRecordCount, which covers all lists together.
int IndexCacheList::Count() const {
    int n = 0;
    for (IndexCallCache* r = head_; r; r = r->next)
        ++n;
    return n;
}

int IndexCacheRecordCount() {
    return g_liveRecords;
}

// ---- Whole numbers.

int64_t WholeNumber(double v) {
    // NaN is the one value unequal to itself. It has to be caught first, as both range tests are
    // false for it and the cast would be undefined.
    if (!(v == v)) return 0;
    // Casting a double outside the int64_t range is undefined, so values are saturated slightly
    // inside the limits of about 9.223e18. Anything that passes is truncated toward zero: -2.8
    // becomes -2.
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Keeps the low 32 bits, so negative arguments wrap to large numbers: -1 becomes 4294967295, and
// 4294967296 becomes 0. Callers that use the result as a window or offset must expect both.
uint32_t WholeNumberUnsigned(double v) {
    return static_cast<uint32_t>(static_cast<uint64_t>(WholeNumber(v)));
}

void ReportWholeSeriesMemoryError(const IndexCalcContext* ctx) {
    // The test on bar 0 keeps a body that fails at bar after bar from raising a message box for
    // each of them; a failure first met at a later bar is not reported.
    if (ctx->bar == 0) ReportIndexError("内存不足，无法计算指标。  ", "错误", INDEX_BOX_WARNING_TOPMOST);
}
