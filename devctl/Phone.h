// The phone module's port lock, kept for the life of the library.
#pragma once

// Closes the handle of "PHONE_COM_MUTEX" when the library unloads.
void ClosePhonePort();
