// quivra-server: the game's TCP game service and web side in one program.
// The first line on standard output names the bound ports and the database;
// tests and scripts wait for it.

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "server/admin/admin_commands.h"
#include "server/admin/admin_service.h"
#include "server/cluster/cluster_link.h"
#include "server/config.h"
#include "server/descriptors.h"
#include "server/http/http_config.h"
#include "server/log.h"
#include "server/server.h"
#include "server/storage/storage.h"

namespace {

// Goes to standard output with status 0 for --help, and to standard error ahead of the failure
// message for an unknown argument.
constexpr const char* kUsage =
    "usage: quivra-server [--config FILE] [--tcp-port N] [--http-port N] [--admin-port N]\n"
    "                     [--db sqlite:PATH | --db postgresql://...] [--log-level LEVEL]\n"
    "                     [--log-format text|json] [--cluster redis://HOST:PORT[/DB]]\n"
    "                     [--web-root DIR]\n"
    "\n"
    "  --config FILE    settings (JSON); default: quivra-server.json beside the program,\n"
    "                   or the built-in defaults when there is none\n"
    "  --tcp-port N     game service port (default 23839; 0 picks a free one)\n"
    "  --http-port N    web side port (default 8080; 0 picks a free one)\n"
    "  --admin-port N   admin listener port for /metrics and /ready (default 9464, on\n"
    "                   127.0.0.1 unless adminAddress says otherwise; 0 picks a free one)\n"
    "  --db SPEC        database: sqlite:PATH (default $XDG_DATA_HOME/quivra-server/quivra.db)\n"
    "                   or a postgresql:// URI shared by several server instances\n"
    "  --cluster URI    join the instances sharing this Redis server as one game service\n"
    "                   (needs a postgresql:// database; the password is clusterPassword)\n"
    "  --log-level L    debug, info, warn or error\n"
    "  --log-format F   text (the default) or json: one JSON object a line\n"
    "  --web-root DIR   the web build served under /play/ (default: play/ beside the\n"
    "                   program when it is there)\n"
    "  --help           this text\n"
    "\n"
    "quivra-server admin ... runs an operator's command on the database (admin --help).\n"
    "\n"
    "SIGTERM drains: no new connections or matches, running duels may finish (drainSeconds,\n"
    "default 60); SIGINT, or a second SIGTERM, stops at once. Either way every pending\n"
    "write is stored before the server exits.\n";

// Accepts a whole decimal number from 0 to 65535 and nothing around it. from_chars skips no spaces
// and takes no plus sign, the end check refuses "80x", and "70000" parses but fails the range
// check. On failure `out` keeps its old value, so a port preset to -1 still reads as not given.
bool ParsePort(std::string_view text, int& out) {
  int v = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > 65535) return false;
  out = v;
  return true;
}

// Looks next to the running executable, found through /proc/self/exe, so the working directory
// does not matter. An empty string means the link could not be read or there is no such entry;
// callers treat both as absent.
std::string BesideProgram(const char* name) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto path = exe.parent_path() / name;
  return std::filesystem::exists(path, ec) ? path.string() : std::string();
}

// Returns the exit status 2, so that callers can print the reason and leave main in one statement.
int Fail(const std::string& message) {
  std::cerr << "quivra-server: " << message << "\n";
  return 2;
}

/// Settings from --config FILE, else the file beside the program, else the defaults.
std::optional<qv::server::ServerConfig> LoadConfig(std::string& configPath, std::string& error) {
  using namespace qv::server;
  // The path found is written back through the reference, which lets main name the settings file
  // in its log line. It stays empty when there is no such file, and the null pointer then asks for
  // the built-in defaults.
  if (configPath.empty()) configPath = BesideProgram("quivra-server.json");
  return configPath.empty() ? ParseServerConfig(nullptr, error) : LoadServerConfig(configPath, error);
}

// quivra-server admin [--config FILE] [--db SPEC] COMMAND ...
int Admin(int argc, char** argv) {
  using namespace qv::server;
  std::string configPath, db;
  std::vector<std::string> words;
  // Starts at 2 to skip the program name and the word "admin".
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kAdminUsage;
      return 0;
    }
    // These options count only before the first command word; later ones belong to the command.
    // "admin --db sqlite:a.db X --db Y" sets db to sqlite:a.db and passes on the words X, --db and
    // Y. Help, tested above, is honoured at either place.
    if ((arg == "--config" || arg == "--db") && words.empty()) {
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value");
      (arg == "--config" ? configPath : db) = argv[++i];
    } else {
      words.emplace_back(arg);
    }
  }
  std::string error;
  auto config = LoadConfig(configPath, error);
  if (!config) return Fail(error);
  // The commands speak for themselves; the storage's own notes are for the service's log.
  Log::SetMinLevel(LogLevel::Warning);
  // The option beats the settings file, and the default path is used only when both leave the
  // database empty.
  if (!db.empty()) config->database = db;
  if (config->database.empty()) config->database = DefaultDatabaseSpec();
  return RunAdminCommand(config->database, words, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::server;
  // Only the first argument selects the operator's commands; "admin" after another option ends up
  // as an unknown argument below.
  if (argc >= 2 && std::string_view(argv[1]) == "admin") return Admin(argc, argv);
  std::string configPath, db, logLevel, logFormat, webRoot, cluster;
  // -1 marks a port not given on the command line. Zero cannot serve for that, because it asks for
  // a free port; hence the >= 0 tests below.
  int tcpPort = -1, httpPort = -1, adminPort = -1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument and moves the loop's own index past it, so a value is not read again
    // as an option. It returns false, leaving `out` alone, when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--config") {
      if (!value(configPath)) return Fail("--config needs a file");
    } else if (arg == "--db") {
      // An empty value is refused because an empty string means "not given" once the loop is over.
      if (!value(db) || db.empty()) return Fail("--db needs a database spec");
    } else if (arg == "--cluster") {
      if (!value(cluster) || cluster.empty()) return Fail("--cluster needs redis://HOST:PORT[/DB]");
    } else if (arg == "--log-level") {
      if (!value(logLevel)) return Fail("--log-level needs a level");
    } else if (arg == "--log-format") {
      if (!value(logFormat)) return Fail("--log-format needs text or json");
    } else if (arg == "--admin-port") {
      if (!value(text) || !ParsePort(text, adminPort)) return Fail("--admin-port needs a port number (0-65535)");
    } else if (arg == "--web-root") {
      if (!value(webRoot) || webRoot.empty()) return Fail("--web-root needs a folder");
    } else if (arg == "--tcp-port") {
      if (!value(text) || !ParsePort(text, tcpPort)) return Fail("--tcp-port needs a port number (0-65535)");
    } else if (arg == "--http-port") {
      if (!value(text) || !ParsePort(text, httpPort)) return Fail("--http-port needs a port number (0-65535)");
    } else {
      std::cerr << kUsage;
      return Fail("unknown argument " + std::string(arg));
    }
  }

  std::string error;
  std::optional<ServerConfig> config;
  // Settings are loaded only after the whole command line is read, so options win over the file
  // wherever --config stands among them.
  config = LoadConfig(configPath, error);
  if (!config) return Fail(error);
  // Level and format are settled before the first record can be written here, the descriptor
  // warning below.
  if (!logLevel.empty() && !Log::ParseLevel(logLevel, config->logLevel)) return Fail("unknown log level " + logLevel);
  Log::SetMinLevel(config->logLevel);
  if (!logFormat.empty() && !Log::ParseFormat(logFormat, config->logFormat))
    return Fail("unknown log format " + logFormat + " (text or json)");
  Log::SetFormat(config->logFormat);
  // Replaces the port and keeps the configured host. An IPv6 host goes back into brackets, since
  // its own colons would otherwise run into the port: [::1]:9464 with --admin-port 0 becomes
  // [::1]:0.
  if (adminPort >= 0) {
    auto at = ParseHostPort(config->adminAddress);
    if (!at) return Fail("adminAddress " + config->adminAddress + ": expected HOST:PORT");
    bool v6 = at->host.find(':') != std::string::npos;
    config->adminAddress = (v6 ? "[" + at->host + "]" : at->host) + ":" + std::to_string(adminPort);
  }
  // The cast loses nothing, because ParsePort has already held the value to 65535.
  if (tcpPort >= 0) config->game.port = static_cast<std::uint16_t>(tcpPort);
  // The web side's settings are still JSON at this point, so overrides must go in before
  // ParseHttpConfig reads them.
  if (httpPort >= 0) config->http["port"] = httpPort;
  if (!db.empty()) config->database = db;
  if (!webRoot.empty()) {
    config->http["webRoot"] = webRoot;
  } else if (!config->http.contains("webRoot") || config->http["webRoot"] == "") {
    std::string beside = BesideProgram("play");
    if (!beside.empty() && std::filesystem::is_directory(beside)) config->http["webRoot"] = beside;
  }
  if (config->database.empty()) config->database = DefaultDatabaseSpec();
  // Kept as a string of its own because config is moved into the server before the listening line
  // is printed. Messages here show this form, not the spec itself.
  std::string shownDb = MaskDatabaseSpec(config->database);
  if (!cluster.empty()) config->cluster = cluster;
  std::string shownCluster;
  // A bad cluster spec, or a database that cannot go with a cluster, ends the program before the
  // database is opened or a port is bound. An empty problem text means the two fit.
  if (!config->cluster.empty()) {
    auto spec = ParseRedisSpec(config->cluster, error);
    if (!spec) return Fail("cluster " + config->cluster + ": " + error);
    if (auto problem = ClusterDatabaseProblem(config->database); !problem.empty())
      return Fail("cluster with database " + shownDb + ": " + problem);
    shownCluster = " cluster=" + spec->Text();
  }

  // The limit is raised first, because the connection caps are fitted to the number of descriptors
  // that results.
  std::uint64_t descriptors = RaiseDescriptorLimit();
  // Parsed here to check the settings and learn maxConnections. The server is handed the JSON
  // inside config, not this result, so a fitted cap has to be written back to config->http below.
  auto http = ParseHttpConfig(config->http, error);
  if (!http) return Fail(error);
  ConnectionLimits wanted{config->game.maxConnections, http->maxConnections};
  ConnectionLimits fitted = FitConnectionLimits(wanted, descriptors);
  if (fitted.game != wanted.game || fitted.http != wanted.http) {
    QVS_LOG_WARN("only " << descriptors << " descriptors may be open: game.maxConnections " << wanted.game
                         << " -> " << fitted.game << ", http.maxConnections " << wanted.http << " -> "
                         << fitted.http);
    config->game.maxConnections = fitted.game;
    config->http["maxConnections"] = fitted.http;
  }

  std::unique_ptr<Storage> storage;
  try {
    // OpenStorage reports failure by throwing; the catch turns that into a message and status 2
    // like the other start-up errors.
    storage = OpenStorage(config->database);
  } catch (const std::exception& e) {
    return Fail("database " + shownDb + ": " + e.what());
  }

  // config and storage are moved from here on and must not be read again; the lines below use the
  // server and the strings saved earlier.
  Server server(std::move(*config), std::move(storage));
  if (!server.Start(error)) return Fail(error);
  // Printed only after Start succeeds, when a port given as 0 has its real number. endl matters:
  // output to a pipe is buffered, and a script waiting for this line would hang without the flush.
  std::cout << "quivra-server listening tcp=" << server.TcpPort() << " http=" << server.HttpPort()
            << " admin=" << server.AdminPort() << " db=" << shownDb << shownCluster << std::endl;
  QVS_LOG_INFO("listening: game service on port " << server.TcpPort() << ", database " << shownDb
                                                  << (configPath.empty() ? "" : ", settings " + configPath));
  server.Run();
  return 0;
}
