#pragma once
// The developer's options panel (Dear ImGui): every option registered with DebugOptions, grouped by
// category, as sliders (with the registered range), toggles and buttons for actions. Changes go through the
// registry's setters, so the containers' notifications fire. Hidden until toggled (F1 in the window).

union SDL_Event;
struct SDL_Window;

namespace platform {

class DebugPanel {
  public:
    DebugPanel() = default;
    ~DebugPanel();
    DebugPanel(const DebugPanel&) = delete;
    DebugPanel& operator=(const DebugPanel&) = delete;

    // With the window's current OpenGL context.
    bool Init(SDL_Window* window, void* glContext);
    // True when the panel took the event (the game should not see it).
    bool ProcessEvent(const SDL_Event& event);
    // Draws into the bound framebuffer when visible.
    void Draw();

    bool Visible() const { return mVisible; }
    void SetVisible(bool v) { mVisible = v; }
    void Toggle() { mVisible = !mVisible; }

  private:
    bool mReady = false;
    bool mVisible = false;
};

}  // namespace platform
