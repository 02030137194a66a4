/*
 * Pins down what a caller gets from JsonReader: a document, or an empty result with the reason in
 * an error string, and no exception. The cases cover the nesting limit, the wording of errors, the
 * option that reads overflowing numbers as null, and the read that keeps member order. Errors are
 * matched by a fragment, so the text around it may change.
 */
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Wraps inner in depth pairs of brackets, so Nested(2) is "[[1]]" and depth is exactly the number
// of levels.
std::string Nested(int depth, const std::string& inner = "1") {
  return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

TEST(JsonReaderTest, DepthIsLimitedWhileParsing) {
  std::string error;
  auto ok = JsonReader::Parse(Nested(JsonReader::kMaxDepth), error);
  ASSERT_TRUE(ok) << error;
  // flatten() lists leaf values by path, so its only entry is the innermost 1, reached without
  // descending level by level.
  EXPECT_EQ((*ok).flatten().begin().value(), 1);

  // The first depth checks the exact boundary; the second is deep enough that code recursing once
  // per level could run out of stack.
  for (int depth : {JsonReader::kMaxDepth + 1, 100000}) {
    SCOPED_TRACE(depth);
    error.clear();
    EXPECT_FALSE(JsonReader::Parse(Nested(depth), error));
    EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
  }
  // Objects count as levels just as arrays do, mixed in any order.
  std::string mixed;
  // 40 objects, each holding an array, make 80 levels: too deep together, though neither kind
  // alone passes 64.
  for (int i = 0; i < 40; ++i) mixed += "{\"a\":[";
  mixed += "0";
  for (int i = 0; i < 40; ++i) mixed += "]}";
  EXPECT_FALSE(JsonReader::Parse(mixed, error));

  JsonReader::Options shallow;
  shallow.maxDepth = 2;
  EXPECT_TRUE(JsonReader::Parse(R"({"a": [1]})", shallow, error));
  EXPECT_FALSE(JsonReader::Parse(R"({"a": [[1]]})", shallow, error));
}

TEST(JsonReaderTest, NeverThrowsAndSaysWhatIsWrong) {
  struct Case {
    const char* text;
    const char* expected;  // in the error
  };
  const Case cases[] = {
      {"{\"a\": 1e400}", "number overflow"},
      {"[-1e400]", "number overflow"},
      {"{\"a\": 1", "syntax error"},
      {"", "syntax error"},
      {"\"\xff\"", "invalid"},
      {"// note\n{}", "syntax error"},  // comments only when asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(JsonReader::Parse(c.text, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // The JSON library starts its exception texts with this tag, which must not reach the caller.
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
  }
  JsonReader::Options withComments;
  withComments.comments = true;
  std::string error;
  auto doc = JsonReader::Parse("/* a */ {\"x\": 2} // b", withComments, error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->at("x"), 2);
}

TEST(JsonReaderTest, OutOfRangeNumbersCanReadAsNull) {
  JsonReader::Options options;
  options.outOfRangeAsNull = true;
  // Starts at 99 so that a reader which left the count alone, or added to it, would not end at 3.
  size_t count = 99;
  options.outOfRangeCount = &count;
  std::string error;
  // "digits" is a 1 followed by 400 zeros, which overflows a double without any exponent. It is
  // the third number counted; the 1e400 inside the string is text and is not.
  auto doc = JsonReader::Parse(
      R"({"big": 1e400, "neg": -2E+999, "digits": 1)" + std::string(400, '0') +
          R"(, "tiny": 1e-400, "fine": 1.5e300, "text": "1e400 \" 1e400", "n": 7})",
      options, error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(doc->at("big").is_null());
  EXPECT_TRUE(doc->at("neg").is_null());
  EXPECT_TRUE(doc->at("digits").is_null());
  EXPECT_EQ(doc->at("tiny"), 0.0);  // underflow is a number, as the library reads it
  EXPECT_EQ(doc->at("fine"), 1.5e300);
  EXPECT_EQ(doc->at("text"), "1e400 \" 1e400");
  EXPECT_EQ(doc->at("n"), 7);

  // What is not a JSON number stays as written, so a broken document stays broken.
  for (const char* bad : {"[01e400]", "[1e400.5]", "[1e400"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(JsonReader::Parse(bad, options, error));
  }
  // Offsets in errors still point into the original text.
  EXPECT_FALSE(JsonReader::Parse("[1e400, x]", options, error));
  // The x is the ninth character. If 1e400 were swapped for the shorter null before parsing, the
  // error would point at column 8.
  EXPECT_NE(error.find("column 9"), std::string::npos) << error;
}

TEST(JsonReaderTest, OrderedReadKeepsMemberOrderUnderTheSameLimits) {
  std::string error;
  auto doc = JsonReader::ParseOrdered(R"({"z": 1, "a": [2, {"m": 3, "b": 4}]})", error);
  ASSERT_TRUE(doc) << error;
  // The library's default object sorts its keys, which would put "a" before "z" and "b" before
  // "m".
  EXPECT_EQ(doc->dump(), R"({"z":1,"a":[2,{"m":3,"b":4}]})");
  EXPECT_FALSE(JsonReader::ParseOrdered(Nested(JsonReader::kMaxDepth + 1), error));
  EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
  EXPECT_FALSE(JsonReader::ParseOrdered(R"({"a": 1e400})", error));
}

}  // namespace
}  // namespace qv
