/*
 * Loads assets by path, one at a time, and keeps each loaded one. LoadAsync answers from
 * assetDict_, joins an entry in requestDict_, or queues a new one. Update takes the front of the
 * queue, starts it, polls it on each call, then caches the asset and runs the callbacks.
 */
#include "game/data/res_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace qv::game {
namespace {
ResManager* gInstance = nullptr;
}

QV_REGISTER_COMPONENT(ResManager)

ResManager* ResManager::Instance() { return gInstance; }

void ResManager::Awake() {
  if (gInstance && gInstance != this) {
    // The splash scene was entered again: the first one stays.
    duplicate_ = true;
    Destroy(gameObject());
    return;
  }
  gInstance = this;
}

void ResManager::OnDestroy() {
  if (gInstance == this) gInstance = nullptr;
}

void ResManager::LoadAsync(const std::string& path, const AssetType& type, Callback callback) {
  if (auto it = assetDict_.find(path); it != assetDict_.end()) {
    // A cached path calls back before LoadAsync returns, so callers must be ready for that.
    if (callback) callback(it->second.asset);
    return;
  }
  if (auto it = requestDict_.find(path); it != requestDict_.end()) {
    if (callback) it->second->OnFinished.push_back(std::move(callback));
    return;
  }
  auto info = std::make_shared<RequestInfo>();
  info->path = path;
  info->type = type;
  if (callback) info->OnFinished.push_back(std::move(callback));
  // Map and queue share one RequestInfo, so callbacks added through the map reach the queued or
  // running load.
  requestDict_.emplace(path, info);
  requestQueue_.push_back(std::move(info));
}

void ResManager::Update() {
  if (duplicate_) return;
  if (!currentRequest_) {
    if (requestQueue_.empty()) return;
    currentRequest_ = std::move(requestQueue_.front());
    requestQueue_.pop_front();
  }
  if (!currentRequest_->request)
    currentRequest_->request = currentRequest_->type.start(currentRequest_->path);
  if (!currentRequest_->request->IsDone()) return;

  // Cleared before the callbacks run: they may ask for more, this path included.
  std::shared_ptr<RequestInfo> done = std::move(currentRequest_);
  currentRequest_.reset();
  requestDict_.erase(done->path);

  std::shared_ptr<Asset> asset = done->request->assetBase();
  if (!asset) {
    QV_LOG_ERROR("REQUEST ERROR!!PATH:" << done->path << " ");
    // The waiting callbacks are dropped with the request.
    return;
  }
  // Cached before the callbacks run, so one that asks for this path again is answered at once.
  assetDict_.try_emplace(done->path, AssetInfo{done->path, done->type.index, asset});
  for (auto& callback : done->OnFinished) callback(asset);
}

}  // namespace qv::game
