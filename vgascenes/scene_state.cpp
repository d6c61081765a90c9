// SPDX-License-Identifier: MIT
#include "vgascenes/scene_state.h"

namespace qx {

VgaSceneState vgaSceneState;

void resetVgaScenes() { vgaSceneState = VgaSceneState{}; }

} // namespace qx
