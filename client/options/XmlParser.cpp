// The XML reading layer on Expat and the option definition reader.
#include "options/XmlParser.h"

#include "options/CalcCenter.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <memory>
#include <vector>

namespace UtilitySpace {

// Runs an XML file through Expat and hands each callback to a virtual method of the parser object,
// which Expat carries as its user pointer. Parse drives the loop, and its callbacks fire inside
// XML_Parse, while the Expat handle still exists for line and column lookups. CommonParser appends
// each opened element to Path and cuts it off again at the close. OptionsXMLParser builds on this,
// using Path to pick out the Class and Item elements it stores.
struct ExpatCallbacks {
    static void XMLCALL StartElementHandler(void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* self = static_cast<BaseParser*>(user);
        AttributeMap map;
        // Expat passes names and values alternately in one array that ends with a null pointer,
        // hence the step of two.
        for (int i = 0; attrs && attrs[i] && attrs[i + 1]; i += 2)
            map[attrs[i]] = attrs[i + 1];
        self->OnStartElement(name, map, Line(self), Column(self));
    }
    static void XMLCALL EndElementHandler(void* user, const XML_Char* name) {
        auto* self = static_cast<BaseParser*>(user);
        self->OnEndElement(name, Line(self), Column(self));
    }
    static void XMLCALL CharacterDataHandler(void* user, const XML_Char* text, int length) {
        auto* self = static_cast<BaseParser*>(user);
        // The text from Expat has no terminating zero, so the length must bound the copy. One run
        // of text may arrive in several calls.
        self->OnCharacterData(std::string(text, length > 0 ? static_cast<size_t>(length) : 0), Line(self),
                              Column(self));
    }
    static int Line(BaseParser* p) { return static_cast<int>(XML_GetCurrentLineNumber(p->XmlParser)); }
    static int Column(BaseParser* p) { return static_cast<int>(XML_GetCurrentColumnNumber(p->XmlParser)); }
    static void ReportError(BaseParser* p) { p->OnError(Line(p), Column(p)); }
};

std::string Utf8ToAnsi(std::string_view text) {
    return plat::Utf8ToGbk(text);
}

bool BaseParser::Parse(const std::string& path) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    XmlParser = parser;
    // Frees the Expat handle on every way out of Parse and clears the pointer that Line and Column
    // use.
    struct Release {
        BaseParser* self;
        ~Release() {
            XML_ParserFree(self->XmlParser);
            self->XmlParser = nullptr;
        }
    } release{this};
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, ExpatCallbacks::StartElementHandler, ExpatCallbacks::EndElementHandler);
    XML_SetCharacterDataHandler(parser, ExpatCallbacks::CharacterDataHandler);

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(plat::ResolvePath(path).c_str(), "rb"),
                                               &std::fclose);
    // A file that cannot be opened returns false without calling OnError, so HadError alone does
    // not reveal it.
    if (!file) return false;
    char buffer[kChunkSize];
    chunksFed_ = 0;
    for (;;) {
        // A 2500-byte file is read as 1024, 1024 and 452 bytes; the third read is short, so it is
        // passed on as the final chunk and ChunksFed gives 3.
        size_t n = std::fread(buffer, 1, sizeof(buffer), file.get());
        // A short read ends the file; a read error is taken as its end too, and Expat then reports
        // the document as incomplete unless it was already whole.
        const bool last = n < sizeof(buffer);
        ++chunksFed_;
        if (XML_Parse(parser, buffer, static_cast<int>(n), last ? 1 : 0) == XML_STATUS_ERROR) {
            ExpatCallbacks::ReportError(this);
            return false;
        }
        if (last) return true;
    }
}

// ---- CommonParser

std::string CommonParser::GetAttribute(const AttributeMap& attributes, const std::string& name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : Utf8ToAnsi(it->second);
}

void CommonParser::OnStartElement(const std::string& name, const AttributeMap&, int, int) {
    Path += '/';
    Path += name;
}

void CommonParser::OnEndElement(const std::string&, int, int) {
    // Element names cannot contain a slash, so the last one starts the innermost open element:
    // "/Root/List" becomes "/Root".
    size_t slash = Path.rfind('/');
    if (slash != std::string::npos) Path.erase(slash);
}

void CommonParser::OnError(int, int) {
    HasError = true;
}

// ---- OptionsXMLParser

namespace {

// "2015-06-01 09:30:00" broken down; false (nothing set) unless it has a date of three pieces and a
// time of three pieces.
bool ParseDateTime(const std::string& text, DATETIME& out) {
    const CommonCalculator* calc = CalcCenter::Instance()->GetCalculator(CALC_COMMON);
    std::vector<std::string> halves, date, time;
    calc->Split(text.c_str(), " ", halves);
    if (halves.size() != 2) return false;
    calc->Split(halves[0].c_str(), "-", date);
    calc->Split(halves[1].c_str(), ":", time);
    if (date.size() != 3 || time.size() != 3) return false;
    // Reads decimal digits even after a leading zero, so "06" gives 6. A piece without digits
    // gives 0, and ranges are not checked.
    auto num = [](const std::string& s) { return static_cast<int32_t>(std::atol(s.c_str())); };
    out.year = num(date[0]);
    out.month = num(date[1]);
    out.day = num(date[2]);
    out.hour = num(time[0]);
    out.minute = num(time[1]);
    out.second = num(time[2]);
    return true;
}

} // namespace

void OptionsXMLParser::OnStartElement(const std::string& name, const AttributeMap& attributes, int line,
                                      int column) {
    if (Path == "/Root" && name == "Class") {
        Market = GetAttribute(attributes, "Market");
        // The result is not looked at: a malformed DateTime leaves the field as it was.
        ParseDateTime(GetAttribute(attributes, "DateTime"), DateTime);
    } else if (Path == "/Root/List" && name == "Item") {
        // A later Item with the same code replaces the earlier one.
        Items[GetAttribute(attributes, "Code")] = attributes;
    }
    // Called last, because the tests above need Path to name the parent; the base then adds this
    // element.
    CommonParser::OnStartElement(name, attributes, line, column);
}

// The code must be given in GBK, like the keys of Items, while the returned value is still UTF-8.
std::string OptionsXMLParser::GetItemValue(const std::string& code, const std::string& attribute) const {
    auto item = Items.find(code);
    if (item == Items.end()) return std::string();
    auto value = item->second.find(attribute);
    return value == item->second.end() ? std::string() : value->second;
}

} // namespace UtilitySpace
