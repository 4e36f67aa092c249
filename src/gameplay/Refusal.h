#pragma once
// A move the board refuses, and what the player sees of it.
//
//   LockedHandle   a press on a rod whose only handle sits in its locked bottom slot: the lock shakes and
//                  flashes red
//   FullRod        a full rod chosen as the target (a tap, or a release over it): the rod and its handles
//                  shake, and the warning haptic plays
//   NothingThere   a tap or a release over no rod while a handle is carried: the carried handle shakes
//
// Every refusal goes through GameplayState::RefuseMove, which starts the look below, plays the haptic where
// there is one and then tells whoever listens on GameplayLinks::MoveRefused (a refusal sound, say).

#include <optional>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/World.h"

enum class Refusal { LockedHandle, FullRod, NothingThere };

inline constexpr int kRefusalKinds = 3;

// The look of one refusal: a short sideways shake of some objects (across the screen, fading out) and,
// optionally, a red flash of one renderer that fades back to its own colour. Only drawn pieces are moved
// (rod bodies, handle looks), never anything the ropes or the rays see. A new refusal first puts the last
// one's pieces back where they were.
class RefusalShake {
  public:
    static constexpr float kSeconds = 0.25f;     // game time
    static constexpr float kAmplitude = 0.016f;  // world units at the start; about 4 px at 540 x 960
    static constexpr float kCycles = 3.0f;       // swings back and forth over the whole shake
    static constexpr platform::Color kFlashColor{0.93f, 0.16f, 0.14f, 1};
    static constexpr platform::Color kFlashGlow{0.55f, 0.08f, 0.06f, 1};  // emission, so it shows in shade

    struct Piece {
        platform::ObjRef object;
        platform::Vec3 rest{0};  // its local position at rest, where the shake ends
    };
    // `across`: the world direction of the shake (the screen's horizontal on the board); `flash`: the
    // renderer to flash red, or null.
    void Start(const std::vector<Piece>& shaken, platform::MeshRenderer* flash, const platform::Vec3& across);
    // Advances by `dt` seconds; at the end everything is back at rest.
    void Step(float dt);
    // Puts every piece back at once.
    void Stop();

    bool Running() const { return mRunning; }
    // The world offset the shaken pieces have now (zero at rest).
    platform::Vec3 Offset() const;
    size_t ShakenCount() const { return mShaken.size(); }
    // The red flash's colour now, or none when nothing flashes.
    std::optional<platform::Color> FlashColor() const;

  private:
    void Apply();

    std::vector<Piece> mShaken;
    platform::Ref<platform::MeshRenderer> mFlashRenderer;
    platform::MaterialPtr mOwnMaterial;    // the renderer's material before the flash
    platform::MaterialPtr mFlashMaterial;  // the private copy shown during the flash
    platform::Vec3 mAcross{1, 0, 0};
    float mElapsed = 0;
    bool mRunning = false;
};
