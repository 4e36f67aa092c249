/*
 * Passes SDL events to Dear ImGui and draws one window of controls from the option registry.
 * Nothing but Init has any effect until Init succeeds, because mReady gates event handling,
 * drawing and teardown. Draw stores the window's rectangle in mRect; the next left press is tested
 * against that stored rectangle, and ProcessEvent remembers the verdict in mOwnsPress until the
 * button comes up.
 */
#include "platform/debugpanel/DebugPanel.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/options/DebugOptions.h"

namespace platform {

// The backends hold on to the ImGui context, so the context goes last. After a failed Init there
// is nothing to undo here: Init destroyed the context itself and left mReady false.
DebugPanel::~DebugPanel() {
    if (!mReady) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool DebugPanel::Init(SDL_Window* window, void* glContext) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the binary
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 8;
    style.FrameRounding = 5;
    // This also scales the two roundings set above, so it has to follow them: a frame rounding of
    // 5 becomes 6.
    style.ScaleAllSizes(1.2f);
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui::DestroyContext();
        return false;
    }
    mReady = true;
    return true;
}

bool DebugPanel::WantsPressAt(float x, float y) const {
    if (!mReady || !mVisible) return false;
    // The right and bottom edges are exclusive: a window at x 12 with width 340 owns 12 up to, but
    // not including, 352. Before the first Draw the width is 0 and no point counts as inside.
    const bool inside =
        mRect[2] > 0 && x >= mRect[0] && y >= mRect[1] && x < mRect[0] + mRect[2] && y < mRect[1] + mRect[3];
    // A slider being dragged or an open popup can reach past the window's rectangle, so either
    // claims the press wherever it lands. The empty id with these two flags asks about any popup
    // at any level.
    return inside || ImGui::IsAnyItemActive() ||
           ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

bool DebugPanel::ProcessEvent(const SDL_Event& event) {
    if (!mReady) return false;
    const bool left = (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
                      event.button.button == SDL_BUTTON_LEFT;
    if (left && event.type == SDL_MOUSEBUTTONDOWN) {
        if (!mVisible) return false;
        // Dear ImGui sees every press while shown (a press off the panel ends its text fields), and decides
        // nothing about who owns it: its own capture flag lags a frame behind the pointer.
        ImGui_ImplSDL2_ProcessEvent(&event);
        mImGuiSawPress = true;
        mOwnsPress = WantsPressAt(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        return mOwnsPress;
    }
    // Releases are handled before the visibility check below. A panel hidden while the button was
    // down still passes the release to Dear ImGui, which would otherwise think the button held,
    // and both flags are reset for the next press.
    if (left) {
        if (mImGuiSawPress) ImGui_ImplSDL2_ProcessEvent(&event);
        mImGuiSawPress = false;
        const bool owned = mOwnsPress;
        mOwnsPress = false;
        return owned;
    }
    if (!mVisible) return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // Mere hovering stays with the game; motion is taken only during a press the panel
            // owns.
            return mOwnsPress;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            // The left button has already returned above, so this covers the other buttons and the
            // wheel, where Dear ImGui's own flag decides.
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

void DebugPanel::Draw() {
    if (!mReady || !mVisible) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // With IniFilename null no layout is saved, so each run starts from this position and size. A
    // height of 0 fits the window to its contents.
    ImGui::SetNextWindowPos(ImVec2(12, 12), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(340, 0), ImGuiCond_FirstUseEver);
    // The window's close button clears mVisible through this pointer, and the frame already begun
    // is still finished. Begin returns false when the window is collapsed; the rectangle is
    // recorded even then, so the title bar keeps taking presses.
    const bool open = ImGui::Begin("Debug options (F1)", &mVisible);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    mRect[0] = pos.x;
    mRect[1] = pos.y;
    mRect[2] = size.x;
    mRect[3] = size.y;
    if (open) {
        const auto& props = DebugOptions::Instance().Properties();
        // Categories in registration order, each once.
        std::vector<std::string> categories;
        for (const OptionProperty& p : props)
            if (std::find(categories.begin(), categories.end(), p.category) == categories.end())
                categories.push_back(p.category);
        for (const std::string& cat : categories) {
            if (!ImGui::CollapsingHeader(cat.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
            // The category becomes part of each control's id, so equal option names in two
            // categories stay separate controls. Within one category the names must differ.
            ImGui::PushID(cat.c_str());
            for (const OptionProperty& p : props) {
                if (p.category != cat) continue;
                const char* label = p.name.c_str();
                // Equal bounds mean no range: the option then gets a free drag or a number box in
                // place of a slider.
                const bool ranged = p.max > p.min;
                switch (p.kind) {
                    case OptionKind::Float: {
                        // The getter is asked again on every frame, so a value changed elsewhere
                        // shows at once; without a getter the control shows 0.
                        float v = p.get ? static_cast<float>(p.get()) : 0.0f;
                        const bool changed = ranged ? ImGui::SliderFloat(label, &v, p.min, p.max, "%.2f")
                                                    : ImGui::DragFloat(label, &v, 0.05f);
                        if (changed && p.set) p.set(v);
                        break;
                    }
                    case OptionKind::Int: {
                        int v = p.get ? static_cast<int>(p.get()) : 0;
                        const bool changed = ranged ? ImGui::SliderInt(label, &v, static_cast<int>(p.min),
                                                                       static_cast<int>(p.max))
                                                    : ImGui::InputInt(label, &v);
                        if (changed && p.set) p.set(v);
                        break;
                    }
                    case OptionKind::Bool: {
                        bool v = p.get && p.get() != 0;
                        if (ImGui::Checkbox(label, &v) && p.set) p.set(v ? 1 : 0);
                        break;
                    }
                    case OptionKind::Action:
                        if (ImGui::Button(label) && p.invoke) p.invoke();
                        break;
                }
            }
            ImGui::PopID();
        }
        if (props.empty()) ImGui::TextDisabled("No options registered.");
        ImGui::Separator();
        // Framerate is a running average: 60 shows as 16.7 ms. The floor of 1 avoids dividing by
        // zero.
        ImGui::Text("%.1f ms/frame", 1000.0f / std::max(ImGui::GetIO().Framerate, 1.0f));
        // Unformatted, so a percent sign in a status line is printed as it stands.
        for (const std::string& line : mStatus) ImGui::TextUnformatted(line.c_str());
    }
    // End must be called even when Begin returned false.
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace platform
