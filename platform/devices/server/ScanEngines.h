// "COM1:": the barcode engine and the CRX MRZ reader the terminal plays.
#pragma once

// The trigger line was pulled ("SYB1:" request 0x502): the engine scans once
// for each pull, however quickly the next follows.
void BarcodeTriggerPulled();
