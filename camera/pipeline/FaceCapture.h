// What other kinds need of the face camera's state.
#pragma once

// A finger stop ends the face sweep's notion of a dark scene.
void ClearFaceDarkFlag();
