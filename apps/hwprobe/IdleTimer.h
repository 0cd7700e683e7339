// The terminal's idle timer, which suspends it after a quiet spell.
#pragma once

// FIXME: the simulated terminal does not suspend when idle yet, so there is
// nothing to hold off; this notes each reset in the debug log instead.
void SystemIdleTimerReset();
