#pragma once
// What the game hands the engine's application before it starts: the readiness check
// behind --scene (the profile loaded and every table in) and the start-up timing,
// logged at the first splash frame.

namespace qv {
class Application;
}

namespace qv::game {

/// Sets the application's ready check and after-frame hook; call before Init or Run.
void InstallBootHooks(Application& app);

/// True once the profile is loaded and every table is in: what a scene opened straight
/// away (--scene Battle) needs.
bool GameDataReady();

/// Seconds since the process started (the kernel's start time; 10 ms steps), or a
/// negative value where that cannot be read.
double SecondsSinceProcessStart();

}  // namespace qv::game
