#include "server/storage/nickname.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>

#include "server/storage/storage.h"

namespace qv::server {
namespace {

struct SpoofCloser {
  void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// Opened once: checks on a configured checker may run on any thread at once.
const USpoofChecker* SpoofChecker() {
  static const std::unique_ptr<USpoofChecker, SpoofCloser> checker = [] {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, SpoofCloser> opened(uspoof_open(&error));
    if (U_FAILURE(error)) opened.reset();
    return opened;
  }();
  return checker.get();
}

}  // namespace

std::string FoldNickname(std::string_view nickname) {
  std::string key(nickname);
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if (c >= 'A' && c <= 'Z') {
      key[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xEF && i + 2 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0xBC) {
      // U+FF21..U+FF3A is EF BC A1..BA; its lower case U+FF41..U+FF5A is EF BD 81..9A.
      auto last = static_cast<unsigned char>(key[i + 2]);
      if (last >= 0xA1 && last <= 0xBA) {
        // Fullwidth Ｂ, EF BC A2, becomes EF BD 82; `i` then skips the two bytes already handled.
        key[i + 1] = static_cast<char>(0xBD);
        key[i + 2] = static_cast<char>(last - 0xA1 + 0x81);
        i += 2;
      }
    }
  }
  return key;
}

std::string NicknameSkeleton(std::string_view nickname) {
  UErrorCode error = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(error);
  const USpoofChecker* checker = SpoofChecker();
  if (U_FAILURE(error) || !checker) throw StorageError("ICU: no NFKC data or spoof checker");
  icu::UnicodeString text = nfkc->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(nickname.data(), int32_t(nickname.size()))), error);
  // Folded first, so case variants meet; again after, since some skeleton prototypes are capitals ("0" -> "O").
  text.foldCase();
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(checker, 0, text, skeleton, &error);
  if (U_FAILURE(error)) throw StorageError(std::string("ICU: no skeleton: ") + u_errorName(error));
  skeleton.foldCase();
  std::string out;
  skeleton.toUTF8String(out);
  return out;
}

bool IsInvisibleInNickname(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE: return true;
    default: break;
  }
  if (u_hasBinaryProperty(cp, UCHAR_NONCHARACTER_CODE_POINT)) return true;
  if (u_hasBinaryProperty(cp, UCHAR_VARIATION_SELECTOR)) return false;  // ❤️ and the like
  // Hangul fillers (U+115F, U+1160, U+3164, U+FFA0), the combining grapheme joiner and
  // the like are default-ignorable; the braille blank is a symbol that draws nothing.
  return u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || cp == 0x2800;
}

std::string DefaultNickname(std::int64_t number) { return "弓手" + std::to_string(number); }

}  // namespace qv::server
