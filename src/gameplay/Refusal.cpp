#include "gameplay/Refusal.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

using namespace platform;

void RefusalShake::Start(const std::vector<Piece>& shaken, MeshRenderer* flash, const Vec3& across) {
    // A piece still shaking from the last refusal rests where that one found it, not mid-swing.
    std::vector<Piece> pieces;
    for (const Piece& p : shaken) {
        if (!p.object) continue;
        const auto running = std::find_if(mShaken.begin(), mShaken.end(),
                                          [&](const Piece& q) { return q.object.Id() == p.object.Id(); });
        pieces.push_back(running != mShaken.end() ? *running : p);
    }
    Stop();
    mShaken = std::move(pieces);
    if (flash && flash->material) {
        mFlashRenderer = flash;
        mOwnMaterial = flash->material;
        // A private copy: the lock's material is shared with the rope's template and the other locks.
        mFlashMaterial = CloneMaterial(mOwnMaterial);
        flash->material = mFlashMaterial;
    }
    const float len = glm::length(across);
    mAcross = len > 1e-6f ? across / len : Vec3(1, 0, 0);
    mElapsed = 0;
    mRunning = !mShaken.empty() || mFlashMaterial;
    Apply();
}

void RefusalShake::Step(float dt) {
    if (!mRunning) return;
    mElapsed += dt;
    if (mElapsed >= kSeconds) {
        Stop();
        return;
    }
    Apply();
}

void RefusalShake::Stop() {
    for (const Piece& p : mShaken)
        if (GameObject* o = p.object.Get()) o->SetLocalPosition(p.rest);
    mShaken.clear();
    // Someone else may have put another material on meanwhile (a new skin); theirs stays.
    if (MeshRenderer* r = mFlashRenderer.Get(); r && r->material == mFlashMaterial)
        r->material = mOwnMaterial;
    mFlashRenderer = {};
    mOwnMaterial = nullptr;
    mFlashMaterial = nullptr;
    mElapsed = 0;
    mRunning = false;
}

Vec3 RefusalShake::Offset() const {
    if (!mRunning || mShaken.empty()) return Vec3(0);
    const float t = mElapsed / kSeconds;
    // Starts at full swing and fades out, so even the first frame shows it.
    const float swing = std::cos(glm::two_pi<float>() * kCycles * t) * (1 - t);
    return mAcross * (kAmplitude * swing);
}

std::optional<Color> RefusalShake::FlashColor() const {
    if (!mRunning || !mFlashMaterial) return std::nullopt;
    return mFlashMaterial->color;
}

void RefusalShake::Apply() {
    const Vec3 offset = Offset();
    for (const Piece& p : mShaken) {
        GameObject* o = p.object.Get();
        if (!o) continue;
        // The world offset in the parent's frame (handles turn to face the board's centre).
        Vec3 local = offset;
        if (const GameObject* parent = o->Parent())
            local = parent->InverseTransformPoint(parent->Position() + offset);
        o->SetLocalPosition(p.rest + local);
    }
    if (mFlashMaterial && mOwnMaterial) {
        const float t = std::min(1.0f, mElapsed / kSeconds);
        mFlashMaterial->color = LerpColor(kFlashColor, mOwnMaterial->color, t * t);
        mFlashMaterial->emission = LerpColor(kFlashGlow, mOwnMaterial->emission, t * t);
    }
}
