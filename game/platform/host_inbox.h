#pragma once
// HostInbox: the host application's answers on their way to the scene.
//
// The host calls back on a thread of its own (the Android entry in host_android.cpp)
// with a scene object's name, a method name and a text — "SDK", "BuySuccess", "5". The
// call is only queued; the bridge delivers the queue on the main thread at its next
// Update, each message as the engine's SendMessage to the live object of that name, in
// the order they came. A message that finds no object or no such method is logged and
// dropped. What a delivered message posts waits for the frame after.

#include <cstddef>
#include <string>

namespace qv::game {

class HostInbox {
 public:
  /// Queues a message; any thread.
  static void Post(std::string object, std::string method, std::string text);
  /// Delivers what was queued before this call; main thread. The number delivered.
  static int Deliver();
  /// Messages waiting.
  static size_t Pending();
  /// Drops every waiting message (tests, shutdown).
  static void Clear();
};

}  // namespace qv::game
