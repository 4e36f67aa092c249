#pragma once
// The meshes of the game's pieces, built once from the runtime's shape builders and shared by every
// MeshRenderer that shows them:
//
//   obj.AddComponent<platform::MeshRenderer>(looks::HandleMesh(), material);
//
// Rods, handles, padlocks and chain links are modelled along +z, so that the rods' tilt of -90 degrees
// about x stands them upright.

#include "platform/render/Mesh.h"

namespace looks {

// The board and the rug: a rounded slab 1 x 1 in xz, 0.1 thick, top face at y = 0.
platform::MeshPtr BoardMesh();
// A post of diameter 1 and length 1 (z 0..1) with a rounded top.
platform::MeshPtr RodMesh();
// A rod as it stands on the board, in world units along +z from its foot: a capsule of `radius` and length
// `height` (the shape the ropes meet: the rod's rope obstacle), its rounded foot held `footGap` above the
// board by a thin pin in a flat socket. Ropes resting on the board tuck under the rounded foot around the
// pin; the drawn rod keeps out of them there, where a flat-bottomed post would have them pass through it.
platform::MeshPtr StandingRodMesh(float radius, float height, float footGap);
// A rope's end plug: a rounded cylinder, diameter 1, length 0.7 (z -0.35..0.35).
platform::MeshPtr HandleMesh();
// A locked handle: a body with a shackle on top (+z), about 1 wide.
platform::MeshPtr PadlockMesh();
// A flat ring of outer diameter 1 in the xy plane, around a rod at a slot.
platform::MeshPtr SlotRingMesh();
// A chain link: an oval ring in the yz plane, 1 long along z, 0.6 across along y.
platform::MeshPtr LinkMesh();

}  // namespace looks
