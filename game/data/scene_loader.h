#pragma once
// OpenScene: every scene change the game asks for. The first visit of a scene decodes
// its sprites and can hold the screen for most of a second, so the scene's loading
// notice ("LoadingNotice", a full-screen plate) is put up first: it is drawn in this
// frame, before the change at its end, and stays on screen until the next scene's
// first frame replaces it.

#include <string>

namespace qv::game {

/// Shows the current scene's "LoadingNotice" (if it has one) and loads `scene` at the
/// end of the frame.
void OpenScene(const std::string& scene);

}  // namespace qv::game
