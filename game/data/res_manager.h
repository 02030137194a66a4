#pragma once
// ResManager: the game's asynchronous loads by resource path, through one FIFO
// queue with a cache that only grows. One engine load is in flight at a time, so
// loading never competes with the frame, and each path loads once per run; two
// requests for a path waiting in the queue share its one load.
//
//   ResManager::Instance()->LoadAsync<Prefab>("Prefab/AimingLine",
//       [self = Handle<Hero>(this)](std::shared_ptr<Prefab> p) { if (self) ... });
//
// Callbacks run on the main thread from ResManager's Update; hold handles, not
// pointers, in them.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/component.h"
#include "engine/core/resources.h"

namespace qv::game {

/// The kind of asset a request asks for, with the way to start its engine load.
struct AssetType {
  std::type_index index{typeid(void)};
  std::function<std::shared_ptr<ResourceRequestBase>(const std::string&)> start;

  template <class T>
  static AssetType Of() {
    return {std::type_index(typeid(T)),
            [](const std::string& path) -> std::shared_ptr<ResourceRequestBase> {
              return Resources::LoadAsync<T>(path);
            }};
  }
};

class ResManager : public Component {
  QV_COMPONENT(ResManager)

 public:
  using Callback = std::function<void(std::shared_ptr<Asset>)>;

  struct AssetInfo {
    std::string path;
    std::type_index type{typeid(void)};
    std::shared_ptr<Asset> asset;
  };
  struct RequestInfo {
    std::string path;
    AssetType type;
    std::shared_ptr<ResourceRequestBase> request;  ///< null until started
    std::vector<Callback> OnFinished;
  };

  /// The live instance (null before the splash scene made it, or once it is gone).
  static ResManager* Instance();

  /// Calls back at once when `path` is cached; else joins the pending request for the
  /// path (whose type wins) or queues a new one. A missing path logs an error and
  /// calls nothing; a later call tries again.
  void LoadAsync(const std::string& path, const AssetType& type, Callback callback);

  /// Typed form: the callback gets the asset as a T, or null when the cached asset is
  /// of another kind. An empty callback is allowed.
  template <class T>
  void LoadAsync(const std::string& path, std::function<void(std::shared_ptr<T>)> callback) {
    Callback erased;
    if (callback)
      erased = [cb = std::move(callback)](std::shared_ptr<Asset> a) {
        cb(std::dynamic_pointer_cast<T>(a));
      };
    LoadAsync(path, AssetType::Of<T>(), std::move(erased));
  }

  /// Loaded paths (never evicted) and paths queued or loading.
  const std::unordered_map<std::string, AssetInfo>& assetDict() const { return assetDict_; }
  size_t PendingCount() const { return requestDict_.size(); }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::unordered_map<std::string, AssetInfo> assetDict_;
  std::unordered_map<std::string, std::shared_ptr<RequestInfo>> requestDict_;
  std::deque<std::shared_ptr<RequestInfo>> requestQueue_;
  std::shared_ptr<RequestInfo> currentRequest_;
  bool duplicate_ = false;
};

}  // namespace qv::game
