#pragma once
// The last gameplay state: the level-complete screen. Its object sits inside the level-complete panel, so the
// machine makes it current when the level is passed and it is entered when the panel opens, 3 s later; a
// restart or a skipped level passes through it without the panel and so without any of this.
//
// Timeline from the panel's opening:
//   0 s     reward computed and shown; every reward control off except the plain-coin button
//   1.6 s   (real time) video-ready poll starts; the gift bar shows and fills for 1 s when a cosmetic is
//           still unowned; without the bar the reward layout shows now
//   2.6 s   bar full: gift screen when it reached the total; then the reward layout
//   tap     coins stored at once, coins fly; 1 s later the wallet counts up; 0.6 s later the next level
// The layout comes from remote "claimx3_type": "coinx3" (x3 and plain buttons), "no_claimx3" (plain amount,
// tap anywhere), "getx3" (plain amount and x3; tap anywhere after "getx3_skiptext_interval" s). Any other
// value shows "coinx3" (logged once), so the screen always offers a way on.

#include <functional>

#include "gameplay/GameplayState.h"
#include "platform/math/Math.h"
#include "platform/tasks/Task.h"

class AdManager;
class PlayerPreferences;

// What the screen needs from the game manager, handed at Initialize.
struct LevelEndLinks {
    platform::Ref<::AdManager> AdManager;
    platform::ObjRef LevelCompletedPanel;
    platform::ObjRef Wallet;  // the wallet label the coins fly to
    std::function<void()> OpenGiftScreen;
    // Starts the coin flight on the game manager (positions in canvas units).
    std::function<void(platform::Vec3 from, platform::Vec3 to, int count, platform::GameObject* parent)>
        CoinAnimation;
    // The game manager's Next: waits, counts the wallet up, closes the panel, starts the next level. The
    // screen runs it as its own task.
    std::function<platform::Task(float val)> Next;
};

class GameOverState : public platform::ComponentT<GameOverState, GameplayState> {
  public:
    static constexpr std::string_view kTypeName = "GameOverState";

    enum class claimx3AB { coinx3 = 0, no_claimx3 = 1, getx3 = 2 };

    // ---- Set in the scene
    platform::ObjRef progressFillImage;
    platform::ObjRef progressText;
    platform::ObjRef rewardContent;
    platform::ObjRef progressContent;
    platform::ObjRef adsCoinButton;
    platform::ObjRef coinButton;
    platform::ObjRef adsCoinText;
    platform::ObjRef coinText;
    platform::ObjRef AbCoinText;
    platform::ObjRef ABRewardContent;
    platform::ObjRef TapToContinue;
    platform::ObjRef Ab2CoinText;
    platform::ObjRef Ab2RewardButton;
    platform::ObjRef AB2RewardContent;
    platform::ObjRef ContinueText;
    platform::ObjRef coinParent;

    // ---- Remote values, read when the component is created
    std::string claim3RemoteParameter = "coinx3";
    float getx3_skiptext_interval = 0;

    // ---- This level's reward
    float adsCoin = 0;
    float coin = 0;

    void InitializeLevelEnd(LevelEndLinks links) { mEnd = std::move(links); }

    // Plain reward for a 1-based level number: coins per level number times the number, between 0 and 400,
    // in 64-bit integers so no rate overflows.
    static float PlainReward(int64_t coinsPerLevel, int levelNumber);
    // The layout a remote value names; false when it names none (then coinx3).
    static bool ParseVariant(std::string_view name, claimx3AB& out);

    void ButtonInfo(bool adsCoin, bool coin);
    void StartOpenContinue(float interval);
    void IsRewardedReady();
    void OnClickAdsCoinButton();
    void OnClickCoinButton();
    void GiveCoinReward();
    // Answer of a failed or skipped x3 video: the plain reward stays, the x3 controls stay off.
    void RewardedFailed();
    void Disable();

    claimx3AB Variant() const { return mVariant; }
    int Entries() const { return mEntries; }

    void Awake() override;
    void OnEnable() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    platform::Task Delay();
    platform::Task OpenContinue();
    platform::Task RewardedPoll();
    void VariantReveal();
    void Pay(float amount, const char* source, platform::GameObject* flightStart);
    PlayerPreferences* Prefs() const;

    LevelEndLinks mEnd;
    claimx3AB mVariant = claimx3AB::coinx3;
    platform::TaskHandle OpenContinueRoutine;
    platform::TaskHandle mSkipRoutine;
    bool mPaid = false;
    int mEntries = 0;
};
