#pragma once
// Haptic feedback (thin for now: nothing plays).

#include "platform/scene/World.h"

class VibrationsManager : public platform::ComponentT<VibrationsManager> {
public:
    static constexpr std::string_view kTypeName = "VibrationsManager";
    void PlayActionMaded() {}
    void PlayWarning() {}
    void PlaySuccess() {}
    void PlayFailure() {}
};
