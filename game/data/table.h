#pragma once
// Table<T>: one data table parsed into rows of type T, keyed by Id in file order.
//
// A table ships as the resource "DataTable/<name>": its UTF-8 text with every byte
// complemented, CR LF line ends, three header lines for the designers, then one row
// per line. Tables are read once at start and never change afterwards; callers get
// pointers to rows the table owns and treat them as immutable.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/routine.h"

namespace qv::game {

/// What every table shares: the byte transform and the line splitting.
class TableBase {
 public:
  /// Resource folder of the table files.
  static constexpr const char* kResourceFolder = "DataTable/";
  /// Header lines before the first row.
  static constexpr size_t kHeaderLines = 3;

  /// Complements every byte and reads the result as UTF-8 text.
  static std::string Decrypt(std::vector<uint8_t> bytes);
  /// The inverse, for the tools: text to its stored form.
  static std::vector<uint8_t> Encrypt(std::string_view text);
  /// A designer's source (LF, CR LF or mixed line ends, perhaps a byte-order mark) as the
  /// text the game reads: every line ending in CR LF, no mark.
  static std::string SourceToTableText(std::string_view source);
  /// Splits on CR LF, dropping empty lines. A file with LF alone is one line.
  static std::vector<std::string_view> SplitLines(std::string_view text);
  /// Fields of a row line ("," separated).
  static size_t CountFields(std::string_view line);

  bool IsLoaded() const { return isLoaded_; }

 protected:
  bool isLoaded_ = false;
};

template <class T>
class Table : public TableBase {
 public:
  /// Loads and parses "DataTable/" + fileName; a routine polled once per frame by
  /// its host. A missing resource leaves the table empty and not loaded.
  Routine LoadDataAsync(std::string fileName);

  /// Parses decoded text; does nothing once loaded.
  void LoadData(std::string_view text);

  /// The row with that id, or null (with a logged error).
  const T* GetRow(int id) const;
  /// Every row in file order (first occurrence of each id).
  std::vector<const T*> GetRows() const;
  int RowCount() const { return int(rows_.size()); }
  /// The rows built from the first and the last data line, whether they made it
  /// into the table or not; null when the table has no data line.
  const T* FirstRow() const { return firstRow_.get(); }
  const T* LastRow() const { return lastRow_.get(); }

 private:
  std::vector<std::shared_ptr<T>> rows_;
  std::unordered_map<int, size_t> index_;
  std::shared_ptr<T> firstRow_;
  std::shared_ptr<T> lastRow_;
};

template <class T>
Routine Table<T>::LoadDataAsync(std::string fileName) {
  auto request = Resources::LoadAsync<TextAsset>(kResourceFolder + fileName);
  while (!request->IsDone()) co_await NextFrame();
  if (auto asset = request->asset()) LoadData(Decrypt(asset->bytes));
}

template <class T>
void Table<T>::LoadData(std::string_view text) {
  if (isLoaded_) return;
  // A table that stopped at a malformed line is not loaded; parsing it again starts clean.
  rows_.clear();
  index_.clear();
  firstRow_.reset();
  lastRow_.reset();

  auto lines = SplitLines(text);
  const size_t n = lines.size();
  for (size_t k = kHeaderLines; k < n; ++k) {
    auto row = std::make_shared<T>();
    if (k == kHeaderLines) firstRow_ = row;
    if (k == n - 1) lastRow_ = row;
    size_t fields = CountFields(lines[k]);
    if (fields < T::kFieldCount) {
      QV_LOG_ERROR(T::kTypeName << ": data line " << (k - kHeaderLines + 1) << " has " << fields
                                << " fields, needs " << T::kFieldCount
                                << "; the table stops there");
      return;
    }
    if (!row->Convert(lines[k])) break;
    if (index_.count(row->Id)) {
      QV_LOG_WARN(T::kTypeName << ": Id = " << row->Id << " appears again; the first one stays");
      continue;
    }
    index_.emplace(row->Id, rows_.size());
    rows_.push_back(std::move(row));
  }
  isLoaded_ = true;
}

template <class T>
const T* Table<T>::GetRow(int id) const {
  auto it = index_.find(id);
  if (it == index_.end()) {
    QV_LOG_ERROR(T::kTypeName << ": Id = " << id << " can not find!");
    return nullptr;
  }
  return rows_[it->second].get();
}

template <class T>
std::vector<const T*> Table<T>::GetRows() const {
  std::vector<const T*> out;
  out.reserve(rows_.size());
  for (const auto& r : rows_) out.push_back(r.get());
  return out;
}

}  // namespace qv::game
