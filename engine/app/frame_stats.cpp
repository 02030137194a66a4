/*
 * Measures frames in two ways and draws the readout. FrameStats gathers frame times until their
 * sum fills the window, hands back a summary and starts over; FrameWork keeps rolling rings of
 * work times, one for steady frames and one for frames that loaded. FrameTimeOverlay turns its
 * text into a texture at draw time. None of the three calls another, so the caller carries text
 * from the statistics to the overlay.
 */
#include "engine/app/frame_stats.h"

#include <algorithm>
#include <cstdio>

#include "engine/render/draw_list.h"
#include "engine/render/texture.h"
#include "engine/ui/font_cache.h"

namespace qv {

std::optional<FrameStats::Summary> FrameStats::Add(double frameSeconds) {
  samples_.push_back(frameSeconds);
  sum_ += frameSeconds;
  // The window closes on summed time, not on a frame count: a single 6 s frame fills a 5 s window
  // by itself.
  if (sum_ < window_) return std::nullopt;
  Summary s = Summarize();
  samples_.clear();
  sum_ = 0;
  return s;
}

FrameStats::Summary FrameStats::Partial() const { return Summarize(); }

FrameStats::Summary FrameStats::Summarize() const {
  Summary s;
  s.frames = int(samples_.size());
  if (samples_.empty()) return s;
  s.seconds = sum_;
  s.meanMs = sum_ / double(samples_.size()) * 1000.0;
  std::vector<double> sorted = samples_;
  // The nearest-rank 95th percentile: the frame time 95 % of the frames stay within.
  size_t rank = (sorted.size() * 95 + 99) / 100;
  // Rank counts from 1, the index from 0: 300 frames give rank 285 and index 284.
  size_t k = std::clamp<size_t>(rank, 1, sorted.size()) - 1;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(k), sorted.end());
  s.p95Ms = sorted[k] * 1000.0;
  s.worstMs = *std::max_element(samples_.begin(), samples_.end()) * 1000.0;
  return s;
}

std::string FrameStats::Describe(const Summary& s) {
  char line[160];
  std::snprintf(line, sizeof line,
                "frame time over %.1f s: mean %.1f ms, p95 %.1f ms, worst %.1f ms (%d frames)",
                s.seconds, s.meanMs, s.p95Ms, s.worstMs, s.frames);
  return line;
}

void FrameTimeOverlay::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  dirty_ = true;
}

void FrameTimeOverlay::DrawOverlay(DrawList& list, glm::vec2 screenSize) {
  if (!shown || text_.empty()) return;
  // A missing texture is tried again at each draw, even when the text has not changed.
  if (dirty_ || !texture_) {
    texture_ = ui::FontCache::Instance().RenderRun(28, ui::FontStyle::Bold, text_);
    dirty_ = false;
  }
  if (!texture_) return;
  const float w = float(texture_->width()), h = float(texture_->height());
  const float x = 12, top = screenSize.y - 12, pad = 6;
  // A dark plate under the white glyphs, so the text reads on any scene.
  list.AddQuad(nullptr,
               {glm::vec2{x - pad, top - h - pad}, glm::vec2{x + w + pad, top - h - pad},
                glm::vec2{x + w + pad, top + pad}, glm::vec2{x - pad, top + pad}},
               {glm::vec2{0, 0}, glm::vec2{0, 0}, glm::vec2{0, 0}, glm::vec2{0, 0}},
               Color32(0, 0, 0, 170));
  list.AddQuad(texture_.get(),
               {glm::vec2{x, top - h}, glm::vec2{x + w, top - h}, glm::vec2{x + w, top},
                glm::vec2{x, top}},
               {glm::vec2{0, 1}, glm::vec2{1, 1}, glm::vec2{1, 0}, glm::vec2{0, 0}},
               Color32(255, 255, 255, 255));
}

void FrameWork::Add(double milliseconds, bool loading) {
  (loading ? loading_ : steady_).Add(milliseconds);
}

FrameWork::Percentiles FrameWork::Summary() const { return steady_.Summary(); }
FrameWork::Percentiles FrameWork::LoadingSummary() const { return loading_.Summary(); }
void FrameWork::Reset() { steady_ = {}, loading_ = {}; }

void FrameWork::Ring::Add(double ms) {
  if (samples.size() < kFrames) {
    samples.push_back(ms);
  } else {
    // Once the ring is full, next is the oldest sample, which the new one replaces. Order in the
    // vector stops mattering, since Summary sorts a copy.
    samples[next] = ms;
    next = (next + 1) % kFrames;
  }
}

FrameWork::Percentiles FrameWork::Ring::Summary() const {
  Percentiles p;
  p.frames = int(samples.size());
  if (samples.empty()) return p;
  std::vector<double> sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  // The index is cut down to a whole number and capped at the last sample: with 4 samples, 0.50
  // picks sorted[2] and 0.95 picks sorted[3].
  auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))]; };
  p.p50Ms = at(0.50);
  p.p95Ms = at(0.95);
  return p;
}

}  // namespace qv
