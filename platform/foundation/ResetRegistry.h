#pragma once

// Shared instances (the main run loop's work, the default notification center, the application object, the
// download list) live as long as the process, while every test starts from their first state. Each shared
// instance registers, once and in its own file, how it is put back; fnd::resetSharedInstances() runs every
// registered reset, and the test environment calls it before and after each test, so that no fixture keeps
// a list of what to reset.
//
// The easy thing to get wrong: a reset runs in every test of a binary that links its file, also before any
// device root is open and after it has closed. It must need neither and cost nothing when nothing was made.

namespace fnd {

// Resets run stage by stage, the application's first, then the platform's upper layers (toolkit, audio,
// device), the foundation's last, so that an application object being put back still finds the toolkit and
// the run loop as they were. Within a stage the reset registered last runs first.
enum class ResetStage { Application, Platform, Foundation };

// Registers a reset at static initialisation; at namespace scope in the shared instance's own file:
//     const fnd::RegisteredReset kReset {fnd::ResetStage::Application, [] { DownList::resetForTests(); }};
class RegisteredReset {
public:
    using Reset = void (*)();
    RegisteredReset(ResetStage stage, Reset reset);
};

// Runs every registered reset, on the calling thread (the test's main thread).
void resetSharedInstances();

} // namespace fnd
