/*
 * Connects the layout's level-end controls to the components that run them. Controls are looked up
 * by path, stored in the game manager, the game-over state, the coin claim or the star prompt, and
 * given tap handlers. The game-over state must already be set in the game manager, since this code
 * only moves and joins it. The three panels are handled independently, so a missing one does not
 * stop the others from being wired.
 */
#include "app/scene/LevelEndScene.h"

#include "base/Controls.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "outcome/ClaimCoin.h"
#include "outcome/GameOverState.h"
#include "outcome/RateUs.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"

using namespace platform;

namespace {

// Logs a missing control but still returns null, so callers can store the result or pass it on.
// The logged path is relative to the object searched: a child of the level-complete panel appears
// as "Card/..." without the panel's name.
GameObject* Expect(GameObject& canvas, const std::string& path) {
    GameObject* o = canvas.Find(path);
    if (!o) Log::Error("Level end layout: no " + path);
    return o;
}

// A null control returns silently because Expect has already logged it. A control that exists but
// has no Button gets its own message, as its path was found.
void OnTap(GameObject* control, std::function<void()> handler) {
    if (!control) return;
    if (auto* b = control->GetComponent<Button>())
        b->AddListener(std::move(handler));
    else
        Log::Error("Level end layout: " + control->Name() + " is no button");
}

}  // namespace

void SetupLevelEnd(World& /*world*/, GameObject& canvas, GameManager& gm, const nlohmann::json& settings) {
    if (settings.contains("StorePageUrl") && settings["StorePageUrl"].is_string())
        gm.StorePageUrl = settings["StorePageUrl"].get<std::string>();
    // The handlers run long after this function returns, so they keep Refs instead of the raw
    // references and test them on each call; an empty Ref turns the tap into a no-op.
    const Ref<GameManager> gmRef(&gm);

    // The wallet's flying coins: the template and where the idle ones wait.
    gm.coinPoolParent = Expect(canvas, "CoinFlight");
    gm.coinImage = Expect(canvas, "CoinFlight/coinImage");

    // The level-complete screen. The state sits inside the panel so its entry runs when the panel opens.
    GameObject* panel = Expect(canvas, "LevelCompletedPanel");
    GameOverState* state = gm.gameOverState.Get();
    if (panel) gm.LevelCompletedPanel = panel;
    // The panel is handed to the game manager even when the state or the machine is missing; only
    // the state's wiring below is skipped then.
    if (panel && state && gm.GameplayStateMachine) {
        state->Object().SetParent(panel, false);
        gm.GameplayStateMachine->Join(*state);
        const std::string card = "Card/";
        auto at = [&](const std::string& path) -> ObjRef { return Expect(*panel, path); };
        state->progressContent = at(card + "progressContent");
        state->progressFillImage = at(card + "progressContent/Bar/progressFillImage");
        state->progressText = at(card + "progressContent/Bar/progressText");
        state->rewardContent = at(card + "rewardContent");
        state->adsCoinButton = at(card + "rewardContent/adsCoinButton");
        state->adsCoinText = at(card + "rewardContent/adsCoinButton/adsCoinText");
        state->coinButton = at(card + "rewardContent/coinButton");
        state->coinText = at(card + "rewardContent/coinButton/coinText");
        state->ABRewardContent = at(card + "ABRewardContent");
        state->AbCoinText = at(card + "ABRewardContent/AbCoinText");
        state->AB2RewardContent = at(card + "AB2RewardContent");
        state->Ab2CoinText = at(card + "AB2RewardContent/Ab2CoinText");
        state->Ab2RewardButton = at(card + "AB2RewardContent/Ab2RewardButton");
        state->ContinueText = at(card + "ContinueText");
        state->TapToContinue = at("TapToContinue");
        state->coinParent = at("coinParent");
        const Ref<GameOverState> s(state);
        auto plain = [s] {
            if (GameOverState* g = s.Get()) g->OnClickCoinButton();
        };
        auto tripled = [s] {
            if (GameOverState* g = s.Get()) g->OnClickAdsCoinButton();
        };
        // Four controls share two outcomes: the coin button and the tap-to-continue area take the
        // plain claim, while both ad buttons go through OnClickAdsCoinButton.
        OnTap(state->coinButton.Get(), plain);
        OnTap(state->TapToContinue.Get(), plain);
        OnTap(state->adsCoinButton.Get(), tripled);
        OnTap(state->Ab2RewardButton.Get(), tripled);
    }

    // The coin claim.
    if (GameObject* claim = Expect(canvas, "claimCoinPanel")) {
        gm.claimCoinPanel = claim;
        ClaimCoin& c = claim->AddComponent<ClaimCoin>();
        c.levelText = Expect(*claim, "Card/levelText");
        c.coinText = Expect(*claim, "Card/coinText");
        // Without a game manager the claim falls back to level 1 and 0 coins.
        c.LevelNumber = [gmRef] { return gmRef ? gmRef->LevelNumber() : 1; };
        c.GetClaimCoin = [gmRef] { return gmRef ? gmRef->GetClaimCoin() : 0; };
        const Ref<ClaimCoin> cRef(&c);
        OnTap(Expect(*claim, "Card/ClaimCoinButton"), [cRef] {
            if (ClaimCoin* cc = cRef.Get()) cc->ClaimCoinButton();
        });
    }

    // The star prompt.
    if (GameObject* rate = Expect(canvas, "rateUsContent")) {
        gm.rateUsContent = rate;
        rateus& r = rate->AddComponent<rateus>();
        // Taken from the game manager, so the settings' URL has to be stored there first, as the
        // top of this function does.
        r.StorePageUrl = gm.StorePageUrl;
        r.CloseRateUs = [gmRef] {
            if (GameManager* g = gmRef.Get()) g->CloseRateUs();
        };
        r.button = Expect(*rate, "Card/RateButton");
        const Ref<rateus> rRef(&r);
        // Stars are numbered from 1, in the layout names and in FillStar alike: the third star is
        // "Star3", calls FillStar(3) and sits at index 2 of both lists. A missing star still adds
        // an entry to each list, which keeps the indices aligned.
        for (int i = 1; i <= 5; ++i) {
            GameObject* star = Expect(*rate, "Card/Stars/Star" + std::to_string(i));
            r.buttons.emplace_back(star);
            r.stars.emplace_back(star ? star->Find("Filled") : nullptr);
            OnTap(star, [rRef, i] {
                if (rateus* rr = rRef.Get()) rr->FillStar(i);
            });
        }
        OnTap(r.button.Get(), [rRef] {
            if (rateus* rr = rRef.Get()) rr->ButtonClick();
        });
    }
}
