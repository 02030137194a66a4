/*
 * Turns resource paths into decoded assets and keeps them in a cache keyed by type and path. A
 * synchronous load resolves, reads, decodes, finishes and caches in one call. An asynchronous one
 * becomes a job: the loader thread, or Update itself where there is none, does the reading and
 * decoding, and Update then runs the finish step, fills the cache and completes the request.
 * Update has to be called as frames advance, or no request completes. One mutex guards the lookup
 * settings and another the job queue, while the cache and the pending list have no lock and belong
 * to the main thread.
 */
#include "engine/core/resources.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <thread>
#include <unordered_map>

#include "engine/core/load_work.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace qv {
namespace {

// A page has no threads: there the main thread decodes between frames, a few
// milliseconds' worth a frame, and completions keep their order and their frame.
#ifdef __EMSCRIPTEN__
constexpr bool kLoaderThread = false;
#else
constexpr bool kLoaderThread = true;
#endif
constexpr auto kDecodeBudget = std::chrono::milliseconds(8);

struct Job {
  // type_index has no default constructor, so void stands in until StartAsync sets the real type.
  std::type_index type{typeid(void)};
  std::string path;
  std::shared_ptr<ResourceRequestBase> request;
  std::shared_ptr<Asset> decoded;  // written by the loader thread before `ready`
  // Marks an asset that was finished before this request, so Update neither finishes nor caches it
  // again.
  bool fromCache = false;
  int64_t issuedFrame = 0;
  std::atomic<bool> ready{false};
};

// Roots and types are read by the loader thread too, hence the lock.
struct State {
  std::mutex mutex;
  std::vector<std::filesystem::path> roots;
  std::string variant;
  std::unordered_map<std::type_index, Resources::TypeEntry> types;

  // Main thread only.
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>> cache;
  std::deque<std::shared_ptr<Job>> pending;  // in the order asked for

  // Loader thread.
  std::mutex queueMutex;
  std::condition_variable queueCv;
  std::deque<std::shared_ptr<Job>> queue;
  std::thread worker;
  bool stop = false;
  std::condition_variable doneCv;  // a job became ready
  bool deterministic = false;      // main thread only

  ~State() {
    {
      std::lock_guard lock(queueMutex);
      stop = true;
    }
    queueCv.notify_all();
    // Destroying a joinable std::thread terminates the process, so the join must come first.
    if (worker.joinable()) worker.join();
  }
};

State& S() {
  static State s;
  return s;
}

bool ReadFile(const std::filesystem::path& file, std::vector<uint8_t>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0) return false;
  in.seekg(0);
  out.resize(size_t(size));
  if (size > 0) in.read(reinterpret_cast<char*>(out.data()), size);
  return bool(in) || in.eof();
}

// Returns a copy so the lock is released before the decode or finish callback runs.
std::optional<Resources::TypeEntry> Entry(std::type_index type) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.types.find(type);
  if (it == s.types.end()) return std::nullopt;
  return it->second;
}

// Finds, reads and decodes; null (with a log line) on any failure.
std::shared_ptr<Asset> ReadAndDecode(std::type_index type, const std::string& path) {
  LoadWork::Scope loading;
  auto entry = Entry(type);
  if (!entry) {
    QV_LOG_ERROR("no asset type registered for '" << path << "' (" << type.name() << ")");
    return nullptr;
  }
  auto file = Resources::Resolve(path, entry->extensions);
  if (!file) {
    QV_LOG_DEBUG("no resource '" << path << "'");
    return nullptr;
  }
  AssetSource src{path, *file, {}};
  if (!ReadFile(*file, src.bytes)) {
    QV_LOG_ERROR("cannot read " << file->string());
    return nullptr;
  }
  std::shared_ptr<Asset> a;
  // An exception leaving the loader thread would end the process, so a failed decode becomes a
  // null asset here.
  try {
    a = entry->decode(src);
  } catch (const std::exception& e) {
    QV_LOG_ERROR("decoding " << file->string() << " failed: " << e.what());
    return nullptr;
  }
  // The path as requested, without root, variant or extension, so the asset keeps one name
  // whichever file was picked.
  if (a) a->path = path;
  return a;
}

// Runs on the main thread, unlike decoding. A type without a finish callback counts as finished.
bool Finish(std::type_index type, Asset& a) {
  LoadWork::Scope loading;
  auto entry = Entry(type);
  return !entry || !entry->finish || entry->finish(a);
}

void WorkerLoop() {
  auto& s = S();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(s.queueMutex);
      s.queueCv.wait(lock, [&] { return s.stop || !s.queue.empty(); });
      // Stop alone is not enough to leave: jobs already queued are still decoded first.
      if (s.stop && s.queue.empty()) return;
      job = std::move(s.queue.front());
      s.queue.pop_front();
    }
    // Decoded with no queue lock held, so the main thread can go on adding jobs meanwhile.
    job->decoded = ReadAndDecode(job->type, job->path);
    {
      // The flag is atomic, yet it is set under the lock: otherwise it could change between
      // Update's test and its sleep, and the notification would be lost.
      std::lock_guard lock(s.queueMutex);
      job->ready.store(true, std::memory_order_release);
    }
    s.doneCv.notify_all();
  }
}

// Starts the thread on first use, and again after Shutdown, whose join leaves it not joinable;
// stop must be cleared or the new thread would exit at once.
void EnsureWorker() {
  auto& s = S();
  std::lock_guard lock(s.queueMutex);
  if (!s.worker.joinable()) {
    s.stop = false;
    s.worker = std::thread(WorkerLoop);
  }
}

}  // namespace

void Resources::SetRoots(std::vector<std::filesystem::path> roots) {
  auto& s = S();
  {
    std::lock_guard lock(s.mutex);
    s.roots = std::move(roots);
  }
  // The same path may now lead to another file, so cached results no longer hold.
  s.cache.clear();
}

void Resources::PushFrontRoot(std::filesystem::path root) {
  auto& s = S();
  {
    std::lock_guard lock(s.mutex);
    s.roots.insert(s.roots.begin(), std::move(root));
  }
  s.cache.clear();
}

std::vector<std::filesystem::path> Resources::Roots() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  return s.roots;
}

std::optional<std::filesystem::path> Resources::Resolve(std::string_view path,
                                                        const std::vector<std::string>& exts) {
  // Resource paths never climb out of their root.
  std::filesystem::path rel(path);
  // Joining an absolute path to a root would replace the root altogether.
  if (path.empty() || rel.is_absolute()) return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  std::string v = variant();
  std::vector<std::string> stems;
  if (!v.empty()) stems.push_back(std::string(path) + "." + v);
  stems.emplace_back(path);
  // The variant outranks the root order. For "ui/logo" with variant "hd", roots A and B and
  // extension ".png", the order is A/ui/logo.hd.png, B/ui/logo.hd.png, A/ui/logo.png,
  // B/ui/logo.png.
  for (const auto& stem : stems)
    for (const auto& root : Roots()) {
      for (const auto& ext : exts) {
        std::filesystem::path candidate = root / (stem + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
      }
    }
  return std::nullopt;
}

void Resources::SetVariant(std::string v) {
  auto& s = S();
  {
    std::lock_guard lock(s.mutex);
    if (s.variant == v) return;
    s.variant = std::move(v);
  }
  ClearCache();
}

std::string Resources::variant() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  return s.variant;
}

void Resources::RegisterEntry(std::type_index type, TypeEntry entry) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.types[type] = std::move(entry);
}

std::shared_ptr<Asset> Resources::LoadErased(std::type_index type, std::string_view pathView) {
  auto& s = S();
  std::string path(pathView);
  auto key = std::make_pair(type, path);
  if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
  auto a = ReadAndDecode(type, path);
  // Failures are not cached, so the next load of this path tries the disk again.
  if (!a || !Finish(type, *a)) return nullptr;
  s.cache[key] = a;
  return a;
}

void Resources::StartAsync(std::type_index type, std::string_view path,
                           std::shared_ptr<ResourceRequestBase> request) {
  auto& s = S();
  auto job = std::make_shared<Job>();
  job->type = type;
  job->path = std::string(path);
  job->request = request;
  job->issuedFrame = Time::State().frameCount;
  request->path_ = job->path;
  // Queued even when the cache can answer, so a cached asset still waits its turn behind earlier
  // requests.
  s.pending.push_back(job);
  if (auto it = s.cache.find({type, job->path}); it != s.cache.end()) {
    job->decoded = it->second;
    job->fromCache = true;
    job->ready = true;
    return;
  }
  if (!kLoaderThread) return;
  EnsureWorker();
  {
    std::lock_guard lock(s.queueMutex);
    s.queue.push_back(job);
  }
  s.queueCv.notify_one();
}

void Resources::Update() {
  auto& s = S();
  int64_t frame = Time::State().frameCount;
  auto start = std::chrono::steady_clock::now();
  bool decodedHere = false;
  // In order: a later request never completes before an earlier one.
  while (!s.pending.empty()) {
    auto& job = s.pending.front();
    // A request made in frame 10 completes in frame 11 at the earliest, cached or not. Later jobs
    // were issued no earlier, so the loop can stop here.
    if (job->issuedFrame >= frame) break;
    // With the 8 ms budget, decodes of 5 ms and 6 ms both run, since only 5 ms had passed before
    // the second; at 11 ms the third waits for the next frame.
    if (!kLoaderThread && !job->ready.load(std::memory_order_acquire)) {
      // At least one a frame; more while the frame's budget lasts (all of them headless).
      if (decodedHere && !s.deterministic && std::chrono::steady_clock::now() - start > kDecodeBudget)
        break;
      job->decoded = ReadAndDecode(job->type, job->path);
      job->ready.store(true, std::memory_order_release);
      decodedHere = true;
    }
    // Waiting here ties completion to the frame number instead of to how fast the disk and the
    // loader thread are.
    if (s.deterministic && !job->ready.load(std::memory_order_acquire)) {
      std::unique_lock lock(s.queueMutex);
      s.doneCv.wait(lock, [&] { return job->ready.load(std::memory_order_acquire); });
    }
    // An unfinished job at the front holds back those behind it, even if they are ready.
    if (!job->ready.load(std::memory_order_acquire)) break;
    std::shared_ptr<Asset> a = job->decoded;
    if (a && !job->fromCache) {
      auto key = std::make_pair(job->type, job->path);
      if (auto it = s.cache.find(key); it != s.cache.end()) {
        a = it->second;  // a synchronous load got there first
      } else if (Finish(job->type, *a)) {
        s.cache[key] = a;
      } else {
        a = nullptr;
      }
    }
    job->request->asset_ = a;
    // Set after asset_, with release order, so a thread that sees the flag through an acquire load
    // also sees the asset. A failed load completes too, with a null asset.
    job->request->done_.store(true, std::memory_order_release);
    // Must come last, since `job` refers to the element removed here.
    s.pending.pop_front();
  }
}

void Resources::ClearCache() { S().cache.clear(); }

size_t Resources::UnloadUnusedAssets() {
  auto& cache = S().cache;
  size_t dropped = 0;
  // Dropping one asset can free another that it held. If B holds A and A comes first, the first
  // pass keeps A and drops B, and the second drops A.
  for (bool again = true; again;) {
    again = false;
    for (auto it = cache.begin(); it != cache.end();) {
      // Main thread only, like the cache: no other thread can take a reference meanwhile.
      if (it->second.use_count() == 1) {
        it = cache.erase(it);
        ++dropped;
        again = true;
      } else {
        ++it;
      }
    }
  }
  return dropped;
}

void Resources::SetDeterministic(bool on) { S().deterministic = on; }

void Resources::Shutdown() {
  auto& s = S();
  {
    std::lock_guard lock(s.queueMutex);
    s.stop = true;
  }
  s.queueCv.notify_all();
  // Waits for queued jobs to be decoded; after the join the queue can be touched without its lock.
  if (s.worker.joinable()) s.worker.join();
  s.queue.clear();
  s.pending.clear();
  s.cache.clear();
}

}  // namespace qv
