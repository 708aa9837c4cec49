// The help table of drawing statements, style keywords and operators.
#include "IndexHelp.h"

#include "platform/Text.h"

#include <cstring>
#include <strings.h>

namespace {

// Keeps a constant table of help entries and hands them out as IndexFunctionInfo records, either
// by position or by name. Both ways end in CopyOut, which zeroes the caller's record, copies the
// fields and converts the help from UTF-8 to GBK on each call, so no converted text is cached. The
// table is never modified, and the lookups share no other state. Valid positions run from 0 to the
// count less one.
struct HelpEntry {
    // Keywords that carry a value in their spelling stand here as the stem alone: ALIGN covers
    // ALIGN0 to ALIGN2, and COLOR covers COLORBBGGRR.
    const char* name;
    // 2 stands on POLYLINE and DRAWLINE, the two entries whose help carries the note on future
    // functions; the other rows hold 0.
    uint32_t flags;
    // Equal to maxArgs in every row. Both are 0 for keywords and operators, which take no argument
    // list in parentheses.
    int32_t minArgs;
    int32_t maxArgs;
    uint8_t category;
    const char* help; // UTF-8; converted to GBK when a record is copied out
};

// The order of the rows is the numbering GetIndexHelpByIndex gives out: 0 to 14 are drawing
// statements with arguments, 15 to 27 style keywords, 28 to 42 operators. Inserting a row in the
// middle shifts the position of all that follow.
const HelpEntry kHelp[] = {
    {"DRAWTEXT", 0, 3, 3, FUNC_CAT_DRAW,
     "输出文字。\n用法：DRAWTEXT(CON,P,T)\n参数：CON、P可为变量或常数，T为字符串。\n"
     "说明：当CON不为0时，在P处输出文字T。例如，DRAWTEXT(CLOSE/REF(CLOSE,1)>=1.1,LOW,'涨停')。"},
    {"DRAWICON", 0, 3, 3, FUNC_CAT_DRAW,
     "输出图标。\n用法：DRAWICON(CON,P,N)\n参数：CON、P可为变量或常数，N为图标号（1至14）。\n"
     "说明：当CON不为0时，在P处输出N号图标。例如，DRAWICON(CROSS(MA(C,5),MA(C,10)),LOW,1)。"},
    {"DRAWBMP", 0, 3, 3, FUNC_CAT_DRAW,
     "输出图片。\n用法：DRAWBMP(CON,P,NAME)\n参数：CON、P可为变量或常数，NAME为图片文件名（不含扩展名）。\n"
     "说明：当CON不为0时，在P处输出图片NAME.bmp。例如，DRAWBMP(C>O,HIGH,'UP')。"},
    {"DRAWBKBMP", 0, 2, 2, FUNC_CAT_DRAW,
     "设置背景图片。\n用法：DRAWBKBMP(CON,NAME)\n参数：CON可为变量或常数，NAME为图片文件名（不含扩展名）。\n"
     "说明：当最后一个周期CON不为0时，以图片NAME.bmp作为指标窗口的背景。"},
    {"DRAWGBK", 0, 4, 4, FUNC_CAT_DRAW,
     "设置渐变背景色。\n用法：DRAWGBK(CON,C1,C2,D)\n参数：CON可为变量或常数，C1、C2为颜色，D为方向。\n"
     "说明：当最后一个周期CON不为0时，以C1到C2的渐变色填充指标窗口的背景。D为0时从上到下渐变，为1时从左到右渐"
     "变。"},
    {"DRAWNUMBER", 0, 4, 4, FUNC_CAT_DRAW,
     "输出数值。\n用法：DRAWNUMBER(CON,P,X,D)\n参数：CON、P、X可为变量或常数，D为小数位数。\n"
     "说明：当CON不为0时，在P处输出X的数值，保留D位小数。例如，DRAWNUMBER(C>O,HIGH,C,2)。"},
    {"FILLRGN", 0, 3, 3, FUNC_CAT_DRAW,
     "区间填充。\n用法：FILLRGN(CON,P1,P2)\n参数：CON、P1、P2可为变量或常数。\n"
     "说明：当CON不为0时，以指标线的颜色填充P1与P2之间的区域。例如，FILLRGN(C>O,MA(C,5),MA(C,10)),"
     "COLORRED。"},
    {"PARTLINE", 0, 2, 2, FUNC_CAT_DRAW,
     "分段画线。\n用法：PARTLINE(CON,P)\n参数：CON、P可为变量或常数。\n"
     "说明：当CON不为0时连接P的数值，否则断开。例如，PARTLINE(C>MA(C,5),C),COLORRED。"},
    {"POLYLINE", 2, 2, 2, FUNC_CAT_DRAW,
     "绘制折线。\n用法：POLYLINE(CON,P)\n参数：CON、P可为变量或常数。\n"
     "说明：在CON不为0的各周期之间以P的数值连成折线。例如，POLYLINE(HIGH>=HHV(HIGH,20),HIGH)。注意：此函数为未来函数。"},
    {"STICKLINE", 0, 5, 5, FUNC_CAT_DRAW,
     "绘制柱线。\n用法：STICKLINE(CON,P1,P2,W,E)\n参数：CON、P1、P2、W、E可为变量或常数。\n"
     "说明：当CON不为0时，在P1与P2之间画柱线，W为宽度（10为标准间距），E不为0时画空心柱。例如，STICKLINE(C>O,"
     "C,O,8,0)。"},
    {"DRAWLINE", 2, 5, 5, FUNC_CAT_DRAW,
     "绘制直线。\n用法：DRAWLINE(CON1,P1,CON2,P2,E)"
     "\n参数：CON1、P1、CON2、P2、E可为变量或常数。\n"
     "说明：当CON1不为0时从P1开始，到其后CON2不为0的周期的P2为止画直线，E不为0时向右延长。注意：此函数为未来函数。"},
    {"DRAWKLINE", 0, 4, 4, FUNC_CAT_DRAW,
     "绘制K线。\n用法：DRAWKLINE(H,O,L,C)\n参数：H、O、L、C可为变量或常数。\n"
     "说明：以H为最高价、O为开盘价、L为最低价、C为收盘价绘制K线。例如，DRAWKLINE(HIGH,OPEN,LOW,CLOSE)。"},
    {"DRAWBARLINE", 0, 4, 4, FUNC_CAT_DRAW,
     "绘制BAR线。\n用法：DRAWBARLINE(H,O,L,C)\n参数：H、O、L、C可为变量或常数。\n"
     "说明：以H为最高价、O为开盘价、L为最低价、C为收盘价绘制美国线。"},
    {"DRAWSL", 0, 5, 5, FUNC_CAT_DRAW,
     "绘制斜线。\n用法：DRAWSL(CON,P,S,LEN,D)\n参数：CON、P、S、LEN、D可为变量或常数。\n"
     "说明：当CON不为0时，以P为起点绘制斜率为每周期变化S，长度为LEN周期的直线。LEN为0则直线无限延伸。D为绘制"
     "方向：0为向右，1为向左，2为双向。"},
    {"VERTLINE", 0, 1, 1, FUNC_CAT_DRAW,
     "绘制垂直线。\n用法：VERTLINE(CON)\n参数：CON可为变量或常数。\n"
     "说明：当CON不为0时，在该周期画一条贯穿指标窗口的垂直线。例如，VERTLINE(CROSS(MA(C,5),MA(C,10)))。"},
    {"ALIGN", 0, 0, 0, FUNC_CAT_DRAW,
     "水平对齐方式。\n用法：ALIGN0、ALIGN1、ALIGN2\n参数：0为左对齐，1为居中，2为右对齐。\n"
     "说明：用逗号隔开放置在DRAWTEXT或DRAWNUMBER之后，指定文字的水平对齐方式。"},
    {"VALIGN", 0, 0, 0, FUNC_CAT_DRAW,
     "垂直对齐方式。\n用法：VALIGN0、VALIGN1、VALIGN2\n参数：0为上对齐，1为居中，2为下对齐。\n"
     "说明：用逗号隔开放置在DRAWTEXT或DRAWNUMBER之后，指定文字的垂直对齐方式。"},
    {"FONTSIZE", 0, 0, 0, FUNC_CAT_DRAW,
     "字体大小。\n用法：FONTSIZEX\n参数：X为字体的像素高度。\n"
     "说明：用逗号隔开放置在DRAWTEXT或DRAWNUMBER之后，指定文字的大小。例如，DRAWTEXT(C>O,H,'阳'),"
     "FONTSIZE16。"},
    {"LINETHICK", 0, 0, 0, FUNC_CAT_DRAW,
     "输出线宽。\n用法：LINETHICKX\n参数：X为线宽，取值范围为1至7。\n"
     "说明：用逗号隔开放置在指标线语句之后，指定其线宽。LINETHICK0表示不画该线。"},
    {"CIRCLEDOT", 0, 0, 0, FUNC_CAT_DRAW,
     "小圆圈线。\n用法：CIRCLEDOT\n说明：用逗号隔开放置在指标线语句之后，以小圆圈画该线。"},
    {"COLORSTICK", 0, 0, 0, FUNC_CAT_DRAW,
     "阴阳颜色柱线。\n用法：COLORSTICK\n说明：用逗号隔开放置在指标线语句之后，以零轴为界画柱线，正值用上涨颜"
     "色，负值用下跌颜色。"},
    {"CROSSDOT", 0, 0, 0, FUNC_CAT_DRAW,
     "斜叉线。\n用法：CROSSDOT\n说明：用逗号隔开放置在指标线语句之后，以斜叉画该线。"},
    {"POINTDOT", 0, 0, 0, FUNC_CAT_DRAW,
     "点线。\n用法：POINTDOT\n说明：用逗号隔开放置在指标线语句之后，以点画该线。"},
    {"STICK", 0, 0, 0, FUNC_CAT_DRAW,
     "柱线。\n用法：STICK\n说明：用逗号隔开放置在指标线语句之后，以零轴为起点画柱线。"},
    {"VOLSTICK", 0, 0, 0, FUNC_CAT_DRAW,
     "成交量柱线。\n用法：VOLSTICK\n说明：用逗号隔开放置在指标线语句之后，按K线的涨跌颜色画空心或实心柱线。"},
    {"REFLINE", 0, 0, 0, FUNC_CAT_DRAW,
     "设定指标参考线。\n用法：REFLINE:A,B,C...\n参数：A、B、C等均为常数。\n示例：REFLINE:-100,0,100;。"},
    {"PRECIS", 0, 0, 0, FUNC_CAT_DRAW,
     "指定数值的输出精度（小数位数）。\n用法：PRECISX\n参数：X为小数位数，取值范围为0至9。\n"
     "说明：用逗号隔开放置在指标线语句之后，指定其数值显示的小数位数。"},
    {"COLOR", 0, 0, 0, FUNC_CAT_DRAW,
     "指定指标线的颜色。\n用法：COLORBBGGRR 或 COLORSYSCOLORX\n参数：BBGGRR、X为常数。\n"
     "说明：用逗号隔开放置在指标线语句之后，指定其颜色。BB、GG、RR分别表示蓝、绿和红的分量，取值范围均为16进"
     "制的00至FF。X代表系统颜色号，取值范围为0至63。"},
    {"()", 0, 0, 0, FUNC_CAT_OPERATOR, "括号。\n说明：(X)，先计算括号内的表达式。"},
    {"+", 0, 0, 0, FUNC_CAT_OPERATOR, "加（正）。\n说明：X+Y，返回X与Y的和；+X返回X。"},
    {"-", 0, 0, 0, FUNC_CAT_OPERATOR, "减（负）。\n说明：X-Y，返回X与Y的差；-X返回X的相反数。"},
    {"*", 0, 0, 0, FUNC_CAT_OPERATOR, "乘。\n说明：X*Y，返回X与Y的积。"},
    {"/", 0, 0, 0, FUNC_CAT_OPERATOR, "除。\n说明：X/Y，返回X除以Y的商。"},
    {"<", 0, 0, 0, FUNC_CAT_OPERATOR, "小于。\n说明：X<Y，X小于Y时返回1，否则返回0。"},
    {">", 0, 0, 0, FUNC_CAT_OPERATOR, "大于。\n说明：X>Y，X大于Y时返回1，否则返回0。"},
    {"<=", 0, 0, 0, FUNC_CAT_OPERATOR, "小于等于。\n说明：X<=Y，X小于或等于Y时返回1，否则返回0。"},
    {">=", 0, 0, 0, FUNC_CAT_OPERATOR, "大于等于。\n说明：X>=Y，X大于或等于Y时返回1，否则返回0。"},
    {"=", 0, 0, 0, FUNC_CAT_OPERATOR, "相等。\n说明：X=Y，X等于Y时返回1，否则返回0。"},
    {"<>", 0, 0, 0, FUNC_CAT_OPERATOR, "不等。\n说明：X<>Y，X不等于Y时返回1，否则返回0。"},
    {"AND", 0, 0, 0, FUNC_CAT_OPERATOR, "逻辑与。\n说明：X AND Y，当X、Y均不为0时返回1，否则返回0。"},
    {"OR", 0, 0, 0, FUNC_CAT_OPERATOR, "逻辑或。\n说明：X OR Y，当X、Y中至少有一个不为0时返回1，否则返回0。"},
    {"{}", 0, 0, 0, FUNC_CAT_OPERATOR, "添加注释。\n说明：{X}，花括号之间的文字为注释，不参与计算。"},
    {"\"\"", 0, 0, 0, FUNC_CAT_OPERATOR,
     "跨品种引用数据。\n说明：\"代码$线名\"引用其它品种的行情或指标数据，例如\"IF00$CLOSE\"。"},
};
// Works only while kHelp is a true array; on a pointer the division would give a wrong count.
constexpr uint32_t kHelpCount = sizeof(kHelp) / sizeof(kHelp[0]);
// Stops the build when a row is added or dropped, so the number stated in the header gets changed
// along with the table.
static_assert(kHelpCount == 43);

// Needs i below kHelpCount, which both callers ensure, and a record at out, which is overwritten
// whole.
void CopyOut(uint32_t i, IndexFunctionInfo* out) {
    // The zero fill also ends the strings: each strncpy below copies at most size - 1 bytes, so
    // the last byte of name and help stays 0 even for a text that fills the field.
    std::memset(out, 0, sizeof(*out));
    const HelpEntry& e = kHelp[i];
    std::strncpy(out->name, e.name, sizeof(out->name) - 1);
    out->flags = e.flags;
    out->minArgs = e.minArgs;
    out->maxArgs = e.maxArgs;
    out->category = e.category;
    // Converted before the cut, so the field size counts GBK bytes: 100 Chinese characters need
    // 200 bytes here against 300 in UTF-8. The local string keeps the bytes alive for the copy on
    // the next line.
    const std::string help = plat::Utf8ToGbk(e.help);
    std::strncpy(out->help, help.c_str(), sizeof(out->help) - 1);
}

} // namespace

uint32_t GetIndexHelpCount() {
    return kHelpCount;
}

bool GetIndexHelpByIndex(uint32_t i, IndexFunctionInfo* out) {
    // 42 is the last valid position. On a false return out is left as it was.
    if (i >= kHelpCount) return false;
    CopyOut(i, out);
    return true;
}

// Compares the whole name from the first row on: "drawtext" finds row 0, while "ALIGN1" finds
// nothing because the row is called ALIGN. Callers must strip a value from a keyword first. When
// nothing matches, out is not touched.
bool FindIndexHelp(const char* name, IndexFunctionInfo* out) {
    if (!name) return false;
    for (uint32_t i = 0; i < kHelpCount; ++i)
        if (strcasecmp(kHelp[i].name, name) == 0) {
            // Gives the same record GetIndexHelpByIndex would give for this row.
            CopyOut(i, out);
            return true;
        }
    return false;
}
