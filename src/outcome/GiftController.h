#pragma once
// The gift screen, over the level-complete screen when the gift bar is full: a closed gift box that a
// rewarded video opens, or that the player gives up after a moment. Opening reveals one random cosmetic the
// player did not own yet (a rope skin or an environment, each equally likely), which flies out of the box;
// the player equips it and continues. Closing returns to the level-complete screen below.
//
// States: Offered (box, open button live once a video is ready) -> give-up control scaled in after
// gift_skiptext_interval s of real time -> Opening (OpenGift: the box's "OpenGift" trigger; 2.2 s later the
// cosmetic rises out of it for 1.5 s of real time, then settles for 0.5 s) -> Granted (caption, ray,
// continue)
// -> Closed.
//
// The prize is the player's the moment the video has finished: it is stored before the animation, so a quit
// during the 4 s of animation cannot lose it.

#include <functional>
#include <string>

#include "platform/scene/World.h"
#include "store/InventoryItem.h"

class Item;
class Store;
class AdManager;
namespace platform {
class Animator;
class Button;
}  // namespace platform

class GiftController : public platform::ComponentT<GiftController> {
  public:
    static constexpr std::string_view kTypeName = "GiftController";
    // Canvas units per world unit of the cosmetic's flight (the box sits at the middle of giftParent).
    static constexpr float kFlightUnit = 150;

    // ---- Set in the scene
    platform::ObjRef giftBox;     // template: its first child carries the animator ("gift", "OpenGift")
    platform::ObjRef giftBoxIns;  // the current box, or none
    platform::Ref<platform::Animator> giftBoxAnimator;
    platform::ObjRef giftParent;  // parent of the box and of the cosmetic's display
    platform::ObjRef giftSprite;  // template: the cosmetic's display (its Icon shows the item's icon)
    platform::ObjRef openButton;
    platform::ObjRef closeButton;
    platform::ObjRef ray;
    platform::Ref<platform::Button> openButtonB;
    platform::ObjRef continueButton;
    platform::ObjRef unlockedImage;  // the caption: skinImage or environmentImage
    std::string skinImage = "NEW ROPE!";
    std::string environmentImage = "NEW SCENE!";
    platform::Ref<::Store> mStore;
    platform::Ref<::AdManager> mAds;
    std::function<int()> levelNumber;
    float gift_skiptext_interval = 2;

    // ---- State
    platform::Ref<Item> mLastEarned;

    // Restarts the video-ready poll: the open button comes on once a video is ready.
    void IsRewardedReady();
    // The open button: asks for the gift's video.
    void ShowRewarded();
    // The video was watched to the end.
    void OpenGift();
    platform::Task GiveReward();
    void LoseItOnClick();
    void EquipAndContinue();
    bool IsOpening() const;

    void Awake() override;
    void OnEnable() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    void DestroyGiftBox();
    void SpawnGiftBox();
    void Close();
    void Reveal();
    platform::Task OpenCloseButton();
    platform::Task WaitForVideo();
    int LevelNumber() const { return levelNumber ? levelNumber() : 1; }

    platform::TaskHandle closeRoutine;
    platform::TaskHandle mSkipRoutine;
    platform::TaskHandle mRewardRoutine;
};
