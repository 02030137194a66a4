/*
 * Registers the text loader during static initialisation: the outer lambda runs once to set the
 * flag, and the loader moves the source's bytes into a new TextAsset without copying them.
 */
#include "engine/core/asset.h"

#include "engine/core/resources.h"

namespace qv {
namespace {

const bool kTextAssetRegistered = [] {
  Resources::RegisterType<TextAsset>({{".bytes", ".txt", ".json", ".csv"},
                                      [](AssetSource& src) {
                                        auto t = std::make_shared<TextAsset>();
                                        t->bytes = std::move(src.bytes);
                                        return t;
                                      },
                                      {}});
  return true;
}();

}  // namespace
}  // namespace qv
