// quivra-table: the data tables' tool for the build and the designers.
//
//   quivra-table encode IN.csv OUT.bytes   CSV source (any line ends) to the stored form
//   quivra-table decode IN.bytes           the text back on standard output
//   quivra-table check [--content DIR]... [--kinds Prefab,Texture2D] DIR
//                                          one line per problem; exit 1 when there is any
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/table.h"
#include "game/data/table_check.h"

namespace {

using qv::game::TableBase;
using qv::game::TableCheck;

const char* kUsage =
    "usage: quivra-table encode IN.csv OUT.bytes\n"
    "       quivra-table decode IN.bytes\n"
    "       quivra-table check [--content DIR]... [--kinds Folder,Folder] DIR\n";

// Binary mode keeps line ends and encoded bytes exactly as stored. An empty file succeeds with
// empty text; false comes from a file that cannot be opened.
bool ReadFile(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return bool(in) || in.eof();
}

// Normalises the source text, encrypts it and puts the result in place by a rename. Returns 1 on a
// read, write or rename failure, after a message on stderr.
int Encode(const std::filesystem::path& in, const std::filesystem::path& out) {
  std::string text;
  if (!ReadFile(in, text)) {
    std::fprintf(stderr, "quivra-table: cannot read %s\n", in.string().c_str());
    return 1;
  }
  auto bytes = TableBase::Encrypt(TableBase::SourceToTableText(text));
  std::error_code ec;
  // A bare file name has an empty parent path, so there is nothing to create. If the folder cannot
  // be made, opening the temporary file in it fails and is reported there.
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  // Written beside and renamed, so a failed build never leaves half a table.
  std::filesystem::path tmp = out;
  // Appends to the whole name, so a/b.bytes becomes a/b.bytes.tmp in the same folder, and the
  // rename stays within one directory.
  tmp += ".tmp";
  {
    // The enclosing block destroys the stream before the rename, so the file is flushed and closed
    // by the time it gets its final name.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Also catches a failed open, because the stream is then already in a failed state.
    if (!f) {
      std::fprintf(stderr, "quivra-table: cannot write %s\n", tmp.string().c_str());
      return 1;
    }
  }
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "quivra-table: cannot write %s: %s\n", out.string().c_str(),
                 ec.message().c_str());
    return 1;
  }
  return 0;
}

int Decode(const std::filesystem::path& in) {
  std::string raw;
  if (!ReadFile(in, raw)) {
    std::fprintf(stderr, "quivra-table: cannot read %s\n", in.string().c_str());
    return 1;
  }
  std::string text = TableBase::Decrypt(std::vector<uint8_t>(raw.begin(), raw.end()));
  // Written by length, so a zero byte in the text would not cut the output short.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// Returns 0 when no problem is found, 1 when there are problems and 2 for bad arguments or a
// missing folder, so a build can tell bad data from a bad call. Options may come before or after
// the folder.
int Check(const std::vector<std::string>& args) {
  TableCheck::Options options;
  std::string dir;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option given last, without its value, fails this test and the folder test below, and so
    // ends in the usage text.
    if (args[i] == "--content" && i + 1 < args.size()) {
      options.contentDirs.emplace_back(args[++i]);
    } else if (args[i] == "--kinds" && i + 1 < args.size()) {
      std::stringstream list(args[++i]);
      // Empty pieces are dropped: "Prefab,,Texture2D" gives two kinds.
      for (std::string kind; std::getline(list, kind, ',');)
        if (!kind.empty()) options.kinds.push_back(kind);
    } else if (dir.empty() && args[i].rfind("--", 0) != 0) {
      dir = args[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (dir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code ec;
  // The error_code overload makes a path that cannot be examined count as not a folder instead of
  // throwing.
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "quivra-table: %s is not a folder\n", dir.c_str());
    return 2;
  }
  auto problems = TableCheck::CheckFolder(dir, options);
  for (const auto& p : problems) std::printf("%s\n", p.ToString().c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Argument counts are tested before args[0] is touched, and they must match exactly for encode
  // and decode; check parses its own remaining arguments.
  if (args.size() == 3 && args[0] == "encode") return Encode(args[1], args[2]);
  if (args.size() == 2 && args[0] == "decode") return Decode(args[1]);
  if (!args.empty() && args[0] == "check") return Check({args.begin() + 1, args.end()});
  // Help that was asked for goes to stdout with success, while other unmatched calls get the same
  // text on stderr and code 2.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
