/*
 * Passes messages between threads through one mutex-guarded queue. Post appends at the back, and
 * Deliver swaps the whole queue out, then finds each target by name and sends to it in order with
 * the lock released.
 */
#include "game/platform/host_inbox.h"

#include <deque>
#include <mutex>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace qv::game {
namespace {

struct Message {
  std::string object, method, text;
};

// Written by the host's threads, read by the main thread: guarded by the mutex.
std::mutex gMutex;
std::deque<Message> gQueue;

}  // namespace

void HostInbox::Post(std::string object, std::string method, std::string text) {
  std::lock_guard<std::mutex> lock(gMutex);
  gQueue.push_back({std::move(object), std::move(method), std::move(text)});
}

int HostInbox::Deliver() {
  std::deque<Message> now;
  {
    // Only the swap is locked: a receiver that posts while handling its message would otherwise
    // lock this non-recursive mutex twice.
    std::lock_guard<std::mutex> lock(gMutex);
    now.swap(gQueue);
  }
  int delivered = 0;
  for (const Message& m : now) {
    // Looked up for each message, since handling an earlier one may create or destroy the object.
    GameObject* target = GameObject::Find(m.object);
    if (!target) {
      QV_LOG_WARN("host message " << m.method << " for '" << m.object
                                  << "': no such object, dropped");
      continue;
    }
    if (!target->SendMessage(m.method, m.text)) {
      QV_LOG_WARN("host message " << m.method << " for '" << m.object
                                  << "': no component takes it, dropped");
      continue;
    }
    ++delivered;
  }
  return delivered;
}

size_t HostInbox::Pending() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gQueue.size();
}

void HostInbox::Clear() {
  std::lock_guard<std::mutex> lock(gMutex);
  gQueue.clear();
}

}  // namespace qv::game
