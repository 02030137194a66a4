#include "engine/render/screen.h"

namespace qv {
namespace {
// Main thread only, like the objects that read it.
int gWidth = 1920;
int gHeight = 1080;
}  // namespace

int Screen::width() { return gWidth; }
int Screen::height() { return gHeight; }

void Screen::SetSize(int width, int height) {
  if (width > 0 && height > 0) gWidth = width, gHeight = height;
}

}  // namespace qv
