/*
 * Plays the feedback for a vanished rope and a won level. Initialize must run first: it builds the
 * puff pool and gives each pooled puff a pointer back to it. From then on a puff is self-managing,
 * since being activated starts the timer that returns it to the pool. Confetti bypasses the pool
 * and is found through the level's rods.
 */
#include "core/effects/EffectManager.h"

#include "base/VibrationsManager.h"
#include "core/GameManager.h"
#include "platform/render/ParticleEffect.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"

using namespace platform;

void EffectManager::Initialize(GameManager* gameManager, GameObject* parent) {
    mGameManager = gameManager;
    mPufEffectPool = BasicPool(mPufEffect.Get(), parent, kPufPoolSize);
    // Runs after the pool is assigned, because the objects exist only then; the pointer handed out
    // is the member's address, so it stays valid while this component lives.
    for (const ObjRef& r : mPufEffectPool.Objects())
        if (GameObject* o = r.Get())
            if (auto* a = o->GetComponent<EffectAutoDestruct>()) a->Initialize(&mPufEffectPool);
}

void EffectManager::EnableConfetti() {
    GameManager* gm = mGameManager.Get();
    LevelManager* levels = gm ? gm->LevelManager.Get() : nullptr;
    if (!levels) return;
    for (const Ref<Rod>& r : levels->Rods) {
        Rod* rod = r.Get();
        GameObject* fx = rod ? rod->ConfettiEffect.Get() : nullptr;
        if (!fx) continue;
        // Activated before Play, as an effect under an inactive object would not run.
        if (!fx->ActiveSelf()) fx->SetActive(true);
        if (auto* p = fx->GetComponentInChildren<ParticleEffect>()) p->Play();
    }
}

void EffectManager::GetPufEffect(const Vec3& pos) {
    if (GameManager* gm = mGameManager.Get())
        if (VibrationsManager* v = gm->VibrationsManager.Get()) v->PlaySuccess();
    // An exhausted pool logs its own error and gives none: no puff this time.
    if (GameObject* puff = mPufEffectPool.GetInstance()) puff->SetPosition(pos);
}

void EffectAutoDestruct::OnEnable() {
    StartTask(*this, DelayedClose(), "DelayedClose");
}

Task EffectAutoDestruct::DelayedClose() {
    co_await WaitSeconds(kLifetime);
    if (mPool)
        mPool->BackToPool(&Object());
    else
        Object().SetActive(false);
}

void rayRot::Update() {
    GameObject& o = Object();
    // Multiplying on the right turns about the object's own axis; a full turn takes 360 frames, or
    // 6 s at 60 frames per second.
    o.SetLocalRotation(o.LocalRotation() * AngleAxisDegrees(1, Vec3(0, 0, 1)));
}
