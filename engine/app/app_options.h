#pragma once
// Command-line options of the game executable (the window build and the
// headless build take the same ones).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct AppOptions {
  bool headless = false;
  bool realtime = false;  ///< --realtime: headless frames paced to the wall clock
  std::optional<std::filesystem::path> dataDir;      ///< --data-dir: the player's profile folder
  std::optional<std::filesystem::path> config;       ///< --config: one more configuration layer
  std::optional<std::filesystem::path> contentDir;   ///< --content: overrides the installed content
  std::optional<uint64_t> seed;                      ///< --seed (headless default: 1)
  int width = 1920, height = 1080;                   ///< --size WxH
  std::optional<std::filesystem::path> screenshot;   ///< --screenshot: last frame saved at exit
  std::optional<long> frames;                        ///< --frames: quit after that many frames
  std::optional<double> frameRate;                   ///< --frame-rate: window frames a second at most
  std::optional<std::string> now;                    ///< --now: pins the local clock (ISO 8601)
  std::optional<std::string> scene;                  ///< --scene: open it once the game is ready
  std::optional<std::filesystem::path> script;       ///< --script: scripted input
  std::vector<std::pair<std::string, int>> setInts;  ///< --set-int KEY=N
  std::vector<std::pair<std::string, std::string>> setTexts;  ///< --set-text KEY=TEXT
  std::string logLevel = "info";                              ///< --log-level debug|info|warn|error
};

/// Parses argv; on a bad option returns nullopt and sets `error`.
/// `--help` sets `error` to the usage text and `helpRequested`.
std::optional<AppOptions> ParseAppOptions(int argc, const char* const* argv, std::string& error,
                                          bool* helpRequested = nullptr);

const char* AppUsage();

}  // namespace qv
