#pragma once
// Resources by path from an ordered list of content roots.
//
// A resource path has no extension: "Prefab/AimingLine" is looked up as
// <root>/Prefab/AimingLine<ext> for each root in order and each extension
// its asset type registered. Modules register their asset types once:
//
//   Resources::RegisterType<Texture>({{".svg", ".png"}, DecodeTexture});
//
// `decode` may run on the loader thread; `finish`, when given, runs on the
// main thread before the asset is handed out (GPU uploads, object trees).
// A missing path is an empty result and a debug line: callers log their own errors.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/asset.h"

namespace qv {

/// What a decoder gets: the resource path, the file found and its bytes.
struct AssetSource {
  std::string path;
  std::filesystem::path file;
  std::vector<uint8_t> bytes;
};

template <class T>
struct AssetLoader {
  std::vector<std::string> extensions;
  /// Bytes to asset; null on a decode error (log it). Any thread.
  std::function<std::shared_ptr<T>(AssetSource&)> decode;
  /// Optional main-thread step; returning false discards the asset.
  std::function<bool(T&)> finish;
};

/// An asynchronous load; completes on a later frame, on the main thread.
class ResourceRequestBase {
 public:
  virtual ~ResourceRequestBase() = default;
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  bool isDone() const { return IsDone(); }
  const std::string& path() const { return path_; }
  std::shared_ptr<Asset> assetBase() const { return asset_; }

 protected:
  friend class Resources;
  std::string path_;
  std::shared_ptr<Asset> asset_;  // set on the main thread before done_
  std::atomic<bool> done_{false};
};

template <class T>
class ResourceRequest : public ResourceRequestBase {
 public:
  /// The loaded asset, or null while loading or when it failed.
  std::shared_ptr<T> asset() const { return std::static_pointer_cast<T>(asset_); }
};

class Resources {
 public:
  /// Content roots, searched in order.
  static void SetRoots(std::vector<std::filesystem::path> roots);
  /// Puts a root in front of the others (test fixtures).
  static void PushFrontRoot(std::filesystem::path root);
  static std::vector<std::filesystem::path> Roots();

  /// A variant tried before every resource ("en": "Texture2D/UI/Win" finds Win.en.svg
  /// first); "" for none. Changing it empties the cache.
  static void SetVariant(std::string variant);
  static std::string variant();

  /// First file for `path` with one of the extensions, searching the roots in order
  /// (the variant's file first).
  static std::optional<std::filesystem::path> Resolve(std::string_view path,
                                                      const std::vector<std::string>& extensions);

  template <class T>
  static void RegisterType(AssetLoader<T> loader) {
    TypeEntry e;
    e.extensions = std::move(loader.extensions);
    auto decode = std::move(loader.decode);
    e.decode = [decode](AssetSource& s) -> std::shared_ptr<Asset> { return decode(s); };
    if (loader.finish) {
      auto finish = std::move(loader.finish);
      e.finish = [finish](Asset& a) { return finish(static_cast<T&>(a)); };
    }
    RegisterEntry(std::type_index(typeid(T)), std::move(e));
  }

  template <class T>
  static std::shared_ptr<T> Load(std::string_view path) {
    return std::static_pointer_cast<T>(LoadErased(std::type_index(typeid(T)), path));
  }

  template <class T>
  static std::shared_ptr<ResourceRequest<T>> LoadAsync(std::string_view path) {
    auto req = std::make_shared<ResourceRequest<T>>();
    StartAsync(std::type_index(typeid(T)), path, req);
    return req;
  }

  /// Completes finished async loads in the order they were asked for
  /// (the World calls it once per frame).
  static void Update();
  static void ClearCache();
  /// Drops the cached assets that nothing outside the cache holds any more (repeatedly, so
  /// an asset only a dropped one held goes too); assets in use stay cached and shared.
  /// Returns how many were dropped.
  static size_t UnloadUnusedAssets();
  /// Headless runs: every async load completes on the frame after it was
  /// asked for (the frame waits for the loader), so what a run does never
  /// depends on how fast the disk or the machine is.
  static void SetDeterministic(bool on);
  /// Stops the loader thread (process exit).
  static void Shutdown();

  struct TypeEntry {
    std::vector<std::string> extensions;
    std::function<std::shared_ptr<Asset>(AssetSource&)> decode;
    std::function<bool(Asset&)> finish;
  };

 private:
  static void RegisterEntry(std::type_index type, TypeEntry entry);
  static std::shared_ptr<Asset> LoadErased(std::type_index type, std::string_view path);
  static void StartAsync(std::type_index type, std::string_view path,
                         std::shared_ptr<ResourceRequestBase> request);
};

template <class T>
std::shared_ptr<T> LoadAssetForField(const std::string& path) {
  return Resources::Load<T>(path);
}

}  // namespace qv
