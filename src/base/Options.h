#pragma once
// The debug option containers shown in the developer panel. Setting a property that has a notification
// raises OnValueChanged after storing the value.

#include <functional>
#include <vector>

using Notification = std::vector<std::function<void()>>;

inline void Raise(const Notification& n) {
    const Notification copy = n;  // a handler may subscribe another
    for (const auto& f : copy)
        if (f) f();
}

class RopeOptions {
  public:
    float Speed() const { return mSpeed; }
    void SetSpeed(float v) { mSpeed = v; }  // read every fixed step by the rope controller; no notification

  private:
    float mSpeed = 2.4f;
};

class CameraOptions {
  public:
    Notification OnValueChanged;
    float OffsetLength() const { return mOffsetLength; }
    void SetOffsetLength(float v) {
        mOffsetLength = v;
        Raise(OnValueChanged);
    }
    float Angle() const { return mAngle; }
    void SetAngle(float v) {
        mAngle = v;
        Raise(OnValueChanged);
    }

  private:
    float mOffsetLength = 2.5f;
    float mAngle = 0.0f;
};

class InputOptions {
  public:
    Notification OnValueChanged;
    bool TapHold() const { return mTapHold; }
    void SetTapHold(bool v) {
        mTapHold = v;
        Raise(OnValueChanged);
    }
    // Start-up assigns the remote value before anyone subscribes.
    void InitTapHold(bool v) { mTapHold = v; }

  private:
    bool mTapHold = false;
};

class LevelOptions {
  public:
    Notification OnValueChanged;
    int Level() const { return mLevel; }
    void SetLevel(int v) {
        mLevel = v;
        Raise(OnValueChanged);
    }
    // Deletes every stored preference.
    void ClearPreferences();

  private:
    int mLevel = 1;
};

// Registers the four containers with the debug options panel, in this order.
void RegisterDebugOptions(RopeOptions& rope, CameraOptions& camera, InputOptions& input, LevelOptions& level);
void UnregisterDebugOptions(const void* owner);
