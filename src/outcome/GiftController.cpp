/*
 * Runs the gift screen, from a fresh box to a stored prize the player may equip. OnEnable spawns
 * the box, starts the timer for the close button and watches for a rewarded video, which makes the
 * open button usable. ShowRewarded asks for the video; OpenGift starts GiveReward, which picks a
 * random item not yet owned, stores it, flies its picture out of the box and ends in Reveal.
 * EquipAndContinue and LoseItOnClick both leave through Close, which clears the box and the prize
 * picture.
 */
#include "outcome/GiftController.h"

#include "ads/AdManager.h"
#include "base/Controls.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/scene/SceneTweens.h"
#include "platform/ui/Animator.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "store/PlayerPreferences.h"
#include "store/Store.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/Tamarind.h"

using namespace platform;

namespace {
RectTransform* Rect(GameObject* o) {
    return o ? o->GetComponent<RectTransform>() : nullptr;
}
}  // namespace

void GiftController::Awake() {
    gift_skiptext_interval =
        static_cast<float>(RemoteConfig::GetInstance().GetInt("gift_skiptext_interval", 2));
    // A negative remote value counts as no wait, so the close button comes at once.
    if (gift_skiptext_interval < 0) gift_skiptext_interval = 0;
}

void GiftController::OnEnable() {
    // Otherwise EquipAndContinue could equip the prize of an earlier opening when this one yields
    // none.
    mLastEarned = nullptr;
    DestroyGiftBox();
    Controls::Show(ray.Get(), false);
    Controls::Show(unlockedImage.Get(), false);
    openButtonB = openButton ? openButton->GetComponent<Button>() : nullptr;
    // Every opening has a fresh box (the last one went with Close, or is destroyed just above).
    SpawnGiftBox();
    Controls::Show(continueButton.Get(), false);
    Controls::Show(openButton.Get(), true);
    if (GameObject* c = closeButton.Get()) {
        c->SetLocalScale(Vec3(1));
        c->SetActive(false);
    }
    closeRoutine = StartTask(*this, OpenCloseButton(), "OpenCloseButton");
    if (Animator* a = giftBoxAnimator.Get()) a->Play("gift");
    IsRewardedReady();
}

void GiftController::DestroyGiftBox() {
    if (GameObject* box = giftBoxIns.Get()) {
        box->SetActive(false);
        GetWorld().Destroy(box);
    }
    // Forgotten at once (the destroy itself waits for the frame's end), so the next opening makes its own.
    giftBoxIns = ObjRef();
    giftBoxAnimator = nullptr;
}

void GiftController::SpawnGiftBox() {
    // The gift experience is reset as soon as the screen opens, whether or not the player goes on
    // to open the box.
    if (PlayerPreferences* p = PlayerPreferences::instance()) p->ResetGiftExperience();
    GameObject* tmpl = giftBox.Get();
    GameObject* parent = giftParent.Get();
    if (!tmpl || !parent) return;
    GameObject& box = GetWorld().Instantiate(*tmpl, parent);
    box.SetName("GiftBox");
    box.SetActive(true);
    giftBoxIns = &box;
    // The animator is looked up on the box's first child only. It may be null, so each use checks
    // it.
    GameObject* first = box.ChildCount() ? box.Child(0) : nullptr;
    giftBoxAnimator = first ? first->GetComponent<Animator>() : nullptr;
}

Task GiftController::OpenCloseButton() {
    co_await WaitRealSeconds(gift_skiptext_interval);
    if (GameObject* c = closeButton.Get()) {
        // Scaled to zero before it is activated, so it grows from nothing and never flashes at
        // full size.
        c->SetLocalScale(Vec3(0));
        c->SetActive(true);
        GetWorld().Tweens().Scale(*c, Vec3(1), 0.4f).SetEase(Ease::OutBack);
    }
}

void GiftController::IsRewardedReady() {
    // One watch at a time. Called while the screen is closed, this only cancels the old watch.
    if (GetWorld().IsTaskRunning(mSkipRoutine)) GetWorld().StopTask(mSkipRoutine);
    mSkipRoutine = {};
    if (Object().ActiveInHierarchy()) mSkipRoutine = StartTask(*this, WaitForVideo(), "IsRewardedReady");
}

Task GiftController::WaitForVideo() {
    AdManager* ads = mAds.Get();
    // With no ad manager the condition stays false, and the task waits until it is stopped.
    co_await WaitUntil([ads] { return ads && ads->IsRewardedReady(); });
    if (Button* b = openButtonB.Get()) b->interactable = true;
    co_await NextFrame();
    mSkipRoutine = {};
}

void GiftController::ShowRewarded() {
    if (Button* b = openButtonB.Get()) b->interactable = false;
    Tamarind::Event("rw_giftbox_tapped", LevelNumber());
    AdManager* ads = mAds.Get();
    if (ads) ads->ShowRewarded(RewardedAdsType::OPEN_GIFT);
    // No video came of it (none ready, or another offer's under way): keep watching for one, so the open
    // button comes back instead of staying off for good.
    if (!ads || !ads->IsRewardedRequestPending()) IsRewardedReady();
}

void GiftController::OpenGift() {
    // Stopped first, or the timer could bring the close button back during the opening.
    if (GetWorld().IsTaskRunning(closeRoutine)) GetWorld().StopTask(closeRoutine);
    closeRoutine = {};
    Controls::Show(openButton.Get(), false);
    Controls::Show(closeButton.Get(), false);
    if (Animator* a = giftBoxAnimator.Get()) a->SetTrigger("OpenGift");
    mRewardRoutine = StartTask(*this, GiveReward(), "GiveReward");
}

// True only while GiveReward itself runs; the flight of the prize goes on in tween callbacks after
// that task has ended.
bool GiftController::IsOpening() const {
    return GetWorld().IsTaskRunning(mRewardRoutine);
}

Task GiftController::GiveReward() {
    PlayerPreferences* prefs = PlayerPreferences::instance();
    const std::vector<AvailableItem> items =
        prefs ? prefs->GetAvailableItems() : std::vector<AvailableItem>{};
    if (items.empty()) {
        // Nothing left to give: the screen must still let the player go.
        Controls::Show(continueButton.Get(), true);
        co_return;
    }
    const AvailableItem chosen =
        items[static_cast<size_t>(Random::Game().Range(0, static_cast<int>(items.size())))];
    // The prize is stored now, before the animation.
    Store* store = mStore.Get();
    // Environments are on the store's second page, every other prize on the first. The size check
    // below covers a store with fewer pages.
    const size_t pageIndex = chosen.name == PageName::ENVIRONMENTS ? 1 : 0;
    Page* page = store && pageIndex < store->mPages.size() ? store->mPages[pageIndex].Get() : nullptr;
    Item* item = page ? page->ItemById(chosen.id) : nullptr;
    // Without a store item the animation still plays, but mLastEarned stays null and
    // EquipAndContinue then only closes the screen.
    if (item) {
        mLastEarned = item;
        item->ItemBuyed(true);
    } else {
        Log::Error("GiftController: no store item " + std::to_string(chosen.id));
    }
    // Only the text is set here; the caption stays hidden until Reveal.
    if (GameObject* caption = unlockedImage.Get())
        Controls::SetText(caption, chosen.name == PageName::ENVIRONMENTS ? environmentImage : skinImage);

    co_await WaitSeconds(2.2);
    GameObject* tmpl = giftSprite.Get();
    GameObject* parent = giftParent.Get();
    // The prize is handled by now, so a missing template or parent costs only the flight, and the
    // player still gets the continue button.
    if (!tmpl || !parent) {
        Reveal();
        co_return;
    }
    GameObject& display = GetWorld().Instantiate(*tmpl, parent);
    display.SetName("GiftDisplay");
    GameObject* icon = display.Find("Icon");
    if (Image* img = (icon ? icon : &display)->GetComponent<Image>()) {
        img->sprite = chosen.sprite;
        img->color = Color{1, 1, 1, 1};
    }
    display.SetLocalScale(Vec3(0));
    display.SetActive(true);
    SceneTweens& tweens = GetWorld().Tweens();
    // It turns towards the player and grows as it rises out of the box.
    tweens.Scale(display, Vec3(1), 0.7f);
    // The flight outlives this coroutine, and Close may destroy the picture during it. The
    // callbacks therefore hold ids and look the objects up on each call; a missing one is skipped.
    const ObjectId id = display.Id();
    const float y = Rect(&display) ? Rect(&display)->anchoredPosition.y : 0;
    const ObjectId self = Object().Id();
    auto setY = [id](float v) {
        World* w = World::Current();
        if (RectTransform* rt = Rect(w ? w->Get(id) : nullptr)) rt->anchoredPosition = Vec2(0, v);
    };
    // Two legs in real time: 1.5 s up by two flight units, then 0.5 s down to half a unit. The box
    // is destroyed between them, at the top of the flight, and Reveal follows the second leg.
    tweens.Float(y, y + 2 * kFlightUnit, 1.5f, setY, id)
        .SetEase(Ease::OutBack)
        .SetRealTime()
        .OnComplete([self, id, y, setY] {
            World* w = World::Current();
            GameObject* me = w ? w->Get(self) : nullptr;
            GiftController* gift = me ? me->GetComponent<GiftController>() : nullptr;
            if (!gift) return;
            gift->DestroyGiftBox();
            w->Tweens()
                .Float(y + 2 * kFlightUnit, 0.5f * kFlightUnit, 0.5f, setY, id)
                .SetRealTime()
                .OnComplete([self] {
                    World* w2 = World::Current();
                    GameObject* me2 = w2 ? w2->Get(self) : nullptr;
                    if (GiftController* g = me2 ? me2->GetComponent<GiftController>() : nullptr) g->Reveal();
                });
        });
}

void GiftController::Reveal() {
    // The last tween can end after the player has closed the screen; nothing must be shown then.
    if (!Object().ActiveInHierarchy()) return;
    Controls::Show(unlockedImage.Get(), true);
    Controls::Show(continueButton.Get(), true);
    Controls::Show(ray.Get(), true);
}

void GiftController::LoseItOnClick() {
    Tamarind::Event("rw_giftbox_skipped", LevelNumber());
    Close();
}

void GiftController::EquipAndContinue() {
    // Equips before Close. With no prize on record, neither the event nor the equip happens.
    if (Item* item = mLastEarned.Get()) {
        Tamarind::Event("equip_continue_tapped", LevelNumber(),
                        Params::New().Set("item", item->mItem.itemName));
        item->ItemOnClick(false);
    }
    Close();
}

void GiftController::Close() {
    Controls::Show(ray.Get(), false);
    // Clears all children of the parent, not just the box, so a prize picture still in flight goes
    // too. The loop runs over a copy of the ids, so it does not depend on the parent's own list
    // while children are being destroyed.
    if (GameObject* parent = giftParent.Get()) {
        const std::vector<ObjectId> children = parent->Children();
        for (ObjectId c : children)
            if (GameObject* child = GetWorld().Get(c)) {
                child->SetActive(false);
                GetWorld().Destroy(child);
            }
    }
    // The box went with the children above; with the references cleared, the next DestroyGiftBox
    // finds nothing to do.
    giftBoxIns = ObjRef();
    giftBoxAnimator = nullptr;
    Object().SetActive(false);
}

// The animator and the open button's component are not in this list, because OnEnable finds them
// again.
void GiftController::OnCloned(const CloneMap& map) {
    for (ObjRef* r : {&giftBox, &giftBoxIns, &giftParent, &giftSprite, &openButton, &closeButton, &ray,
                      &continueButton, &unlockedImage})
        r->Remap(map);
}
