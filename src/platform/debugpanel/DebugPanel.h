#pragma once
// The developer's options panel (Dear ImGui): every option registered with DebugOptions, grouped by
// category, as sliders (with the registered range), toggles and buttons for actions. Changes go through the
// registry's setters, so the containers' notifications fire. Hidden until toggled (F1 in the window).

#include <string>
#include <vector>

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
    // True when the panel took the event (the game should not see it). The panel takes the pointer only for
    // a press it is under (or while one of its controls or popups is active), and then the whole press: its
    // moves and its release, even when the panel was closed in between. A press anywhere else is the game's,
    // release included, though it ends over the panel.
    bool ProcessEvent(const SDL_Event& event);
    // Whether a press at this point, in window points, would be the panel's.
    bool WantsPressAt(float x, float y) const;
    // Draws into the bound framebuffer when visible.
    void Draw();

    bool Visible() const { return mVisible; }
    void SetVisible(bool v) { mVisible = v; }
    void Toggle() { mVisible = !mVisible; }
    // Lines shown under the options (the window's rendering quality and why).
    void SetStatus(std::vector<std::string> lines) { mStatus = std::move(lines); }

  private:
    bool mReady = false;
    bool mVisible = false;
    bool mOwnsPress = false;        // the left button went down on the panel and is not up yet
    bool mImGuiSawPress = false;    // Dear ImGui was given the left press: it must be given the release too
    float mRect[4] = {0, 0, 0, 0};  // the panel window as last drawn: x, y, width, height in window points
    std::vector<std::string> mStatus;
};

}  // namespace platform
