// SPDX-License-Identifier: MIT
#include "textscenes/scene_state.h"

namespace qx {

TextSceneState textSceneState;

void resetTextScenes() { textSceneState = TextSceneState{}; }

} // namespace qx
