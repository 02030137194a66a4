#pragma once
// The one way we read JSON we did not write ourselves: the game's data files, settings,
// config layers and server replies, and the message lines both ends of the game channel
// receive. It never throws, and it caps nesting while it parses, so a hostile document is
// rejected before anything walks it recursively. It sits below the engine so the server
// can use it without linking the engine.
//
//   std::string error;
//   auto doc = JsonReader::Parse(text, error);
//   if (!doc) QV_LOG_ERROR(fileName << ": " << error);

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv {

class JsonReader {
 public:
  /// Deeper documents are malformed. Every file we ship stays far below it.
  static constexpr int kMaxDepth = 64;

  struct Options {
    /// Allows `//` and `/* */` comments (files written by hand).
    bool comments = false;
    /// Objects and arrays nested deeper than this reject the document.
    int maxDepth = kMaxDepth;
    /// Numbers a double cannot hold (1e400) read as null instead of rejecting the document,
    /// so a caller can drop just the value that holds one.
    bool outOfRangeAsNull = false;
    /// When set, receives how many numbers were read as null that way.
    std::size_t* outOfRangeCount = nullptr;
  };

  /// The parsed document, or nullopt with `error` set to what is wrong and where
  /// ("syntax error ... at line 3, column 7", "nested deeper than 64 levels at byte 812").
  static std::optional<nlohmann::json> Parse(std::string_view text, const Options& options,
                                             std::string& error);
  static std::optional<nlohmann::json> Parse(std::string_view text, std::string& error) {
    return Parse(text, Options{}, error);
  }
  /// The same for readers that keep members in the order they were written.
  static std::optional<nlohmann::ordered_json> ParseOrdered(std::string_view text,
                                                            const Options& options,
                                                            std::string& error);
  static std::optional<nlohmann::ordered_json> ParseOrdered(std::string_view text,
                                                            std::string& error) {
    return ParseOrdered(text, Options{}, error);
  }
};

}  // namespace qv
