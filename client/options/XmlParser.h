// The small XML reading layer on Expat: a base that feeds a file to the parser in 1024-byte chunks
// and turns its callbacks into virtual operations, a parser that tracks the path of open elements,
// and the reader of the option definition files (option.xml) of a market.
#pragma once

#include "marketdata/DateTime.h"

#include <map>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace UtilitySpace {

// Attribute name to value, both UTF-8 as the parser delivers them.
using AttributeMap = std::map<std::string, std::string>;

// UTF-8 text in the program's code page (GBK); characters without a GBK form become '?'.
std::string Utf8ToAnsi(std::string_view text);

class BaseParser {
public:
    BaseParser() = default;
    BaseParser(const BaseParser&) = delete;
    BaseParser& operator=(const BaseParser&) = delete;
    virtual ~BaseParser() = default;

    // Reads the whole file; false when it cannot be opened or is not well-formed XML.
    bool Parse(const std::string& path);

    static constexpr size_t kChunkSize = 1024;
    // Chunks handed to the parser by the last Parse (the empty last chunk of a file whose size is a
    // multiple of the chunk size included).
    int ChunksFed() const { return chunksFed_; }

protected:
    // Lines count from 1, columns from 0.
    virtual void OnStartElement(const std::string& name, const AttributeMap& attributes, int line,
                                int column) {}
    virtual void OnEndElement(const std::string& name, int line, int column) {}
    virtual void OnCharacterData(const std::string& text, int line, int column) {}
    virtual void OnError(int line, int column) {}

private:
    friend struct ExpatCallbacks;
    XML_ParserStruct* XmlParser = nullptr; // only inside Parse
    int chunksFed_ = 0;
};

class CommonParser : public BaseParser {
public:
    // The attribute converted to the program's code page; empty when absent.
    static std::string GetAttribute(const AttributeMap& attributes, const std::string& name);
    const std::string& CurrentPath() const { return Path; }
    bool HadError() const { return HasError; }

protected:
    void OnStartElement(const std::string& name, const AttributeMap& attributes, int line,
                        int column) override;
    void OnEndElement(const std::string& name, int line, int column) override;
    void OnCharacterData(const std::string& text, int line, int column) override {}
    void OnError(int line, int column) override;

    std::string Path; // "/Root/List" while inside List
    bool HasError = false;
};

class OptionsXMLParser : public CommonParser {
public:
    // The raw value of an item's attribute; empty when no item has the code or it lacks the attribute.
    std::string GetItemValue(const std::string& code, const std::string& attribute) const;

    const std::string& GetMarket() const { return Market; }
    const DATETIME& GetDateTime() const { return DateTime; }
    const std::map<std::string, AttributeMap>& GetItems() const { return Items; }

protected:
    void OnStartElement(const std::string& name, const AttributeMap& attributes, int line,
                        int column) override;

private:
    std::string Market;                        // Class@Market, in the program's code page
    DATETIME DateTime{};                       // Class@DateTime
    std::map<std::string, AttributeMap> Items; // by Item@Code (program's code page); raw values
};

} // namespace UtilitySpace
