// A parsed document's objects are carved from shared blocks of memory; each part must still
// live exactly as long as its own references, whichever thread lets it go.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/json/JsonParser.h"

using namespace Vx;
using namespace Vx::Json;
using Lang::String;
using Util::Parsers::Text::TextParser;

namespace {

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// Records enough to fill many blocks: keys shared between records, strings, numbers, nesting.
std::string records(int count) {
    std::string text = "[";
    for (int k = 0; k < count; k++) {
        if (k) text += ",";
        text += "{\"id\":" + std::to_string(k) + ",\"name\":\"record " + std::to_string(k) +
                " \u00e9\",\"tags\":[\"a\",\"b\",true,null],\"at\":{\"line\":" + std::to_string(k * 3) + "}}";
    }
    return text + "]";
}

Ref<JsonArray> parsedRecords(int count) {
    return JsonParser(make<TextParser>(s(records(count)))).parse()->asArray();
}

}  // namespace

TEST(JsonDocumentLifetime, PartsOutliveTheirDocumentAndParser) {
    Ref<String> name;
    Ref<JsonValue> id;
    Ref<JsonObject> at;
    Ref<JsonArray> tags;
    Ref<String> key;
    Ref<JsonValue> copy;
    Ref<JsonObject> objectCopy;
    {
        Ref<JsonArray> document = parsedRecords(3000);
        // Copies are objects of their own, whatever their originals are part of.
        copy = make<JsonValue>(*document->getJsonObject(3)->getValue(s("name")));
        objectCopy = make<JsonObject>(*document->getJsonObject(4));
        name = document->getJsonObject(1234)->getString(s("name"));
        id = document->getJsonObject(2999)->getValue(s("id"));
        at = document->getJsonObject(7)->getJsonObject(s("at"));
        tags = document->getJsonObject(0)->getJsonArray(s("tags"));
        key = document->getJsonObject(5)->keys()->get(0);
    }
    EXPECT_EQ(name->toStdString(), "record 1234 \u00e9");
    EXPECT_EQ(name->length(), 13);
    EXPECT_EQ(id->asInteger(), 2999);
    EXPECT_EQ(copy->asString()->toStdString(), "record 3 \u00e9");
    EXPECT_EQ(objectCopy->getInt(s("id")), 4);
    EXPECT_TRUE(key->equals(s("id").get()) || key->equals(s("name").get()) || key->equals(s("tags").get()) ||
                key->equals(s("at").get()));
    // The kept containers still change like any other: the map outgrows its own array, the
    // list its first capacity.
    for (int k = 0; k < 40; k++) at->putInt(s("k" + std::to_string(k)), k);
    for (int k = 0; k < 40; k++) tags->addInt(k);
    EXPECT_EQ(at->size(), 41);
    EXPECT_EQ(at->getInt(s("line")), 21);
    EXPECT_EQ(at->getInt(s("k39")), 39);
    EXPECT_EQ(tags->size(), 44);
    EXPECT_EQ(tags->toJsonString()->toStdString().substr(0, 20), "[\"a\",\"b\",true,null,0");
}

TEST(JsonDocumentLifetime, PartsGoOnOtherThreads) {
    Ref<JsonArray> document = parsedRecords(2000);
    std::vector<Ref<JsonObject>> kept;
    for (int k = 0; k < document->size(); k++) kept.push_back(document->getJsonObject(k));
    document = nullptr;
    // Two threads drop alternate records, so the blocks they share are let go from both.
    std::vector<Ref<JsonObject>> even;
    std::vector<Ref<JsonObject>> odd;
    for (size_t k = 0; k < kept.size(); k++) (k % 2 ? odd : even).push_back(kept[k]);
    kept.clear();
    std::thread other([list = std::move(odd)]() mutable {
        for (auto& record : list) {
            if (record->getString(s("name"))->length() == 0) std::abort();
            record = nullptr;
        }
    });
    for (auto& record : even) {
        EXPECT_GT(record->getString(s("name"))->length(), 0);
        record = nullptr;
    }
    other.join();
}

TEST(JsonDocumentLifetime, OneParserManyValuesAndLongStrings) {
    // A parser keeps its block between values; the values it handed out stay its callers'.
    std::string longText(50000, 'x');
    longText[25000] = '\xC3';
    longText[25001] = '\xA9';
    auto scanner = make<TextParser>(s("\"" + longText + "\" [1,2] {\"a\":\"b\"} 42"));
    std::vector<Ref<JsonValue>> values;
    {
        JsonParser parser(scanner);
        for (int k = 0; k < 4; k++) values.push_back(parser.parse());
    }
    EXPECT_EQ(values[0]->asString()->toStdString(), longText);
    EXPECT_EQ(values[1]->toJsonString()->toStdString(), "[1,2]");
    EXPECT_EQ(values[2]->toJsonString()->toStdString(), "{\"a\":\"b\"}");
    EXPECT_EQ(values[3]->asInteger(), 42);
}

TEST(JsonDocumentLifetime, AFailedParseLeavesNothingBehind) {
    // Everything built before the error goes with it (the leak checker watches the blocks).
    std::string text = records(500);
    text.resize(text.size() - 40);
    text += "\"x\" : }";
    try {
        JsonParser(make<TextParser>(s(text))).parse();
        FAIL() << "parsed a broken document";
    } catch (RaisedBase& e) {
        EXPECT_EQ(e.message()->toStdString(), "Expected ',' or '}' in object");
    }
}
