#pragma once
// The settings of the game's particle effects, handed to the runtime's ParticleEffect:
//
//   confetti.AddComponent<platform::ParticleEffect>(looks::Confetti());

#include "platform/render/ParticleEffect.h"

namespace looks {

// A colourful burst upwards from the top of a rod when a level is won.
platform::ParticleSettings Confetti();
// A soft white puff where a finished rope leaves the board.
platform::ParticleSettings Puff();

}  // namespace looks
