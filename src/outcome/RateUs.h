#pragma once
// The star prompt: the player picks one to five stars and submits. Four or five stars open the app's store
// page and end the prompt for good; fewer close it until the next time it is due.

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/World.h"

class rateus : public platform::ComponentT<rateus> {
  public:
    static constexpr std::string_view kTypeName = "rateus";

    int rate = 0;
    // ---- Set in the scene
    platform::ObjRef button;                // submit
    std::vector<platform::ObjRef> buttons;  // the star controls (they call FillStar with their number)
    std::vector<platform::ObjRef> stars;    // the filled-star images, first star first

    // From the game manager.
    std::function<void()> CloseRateUs;
    std::string StorePageUrl;

    void OnEnable() override;
    void FillStar(int val);
    void ButtonClick();
    void OnCloned(const platform::CloneMap& map) override;
};
