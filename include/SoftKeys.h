/* SoftKeys: the on-screen keyboard. One keyboard window at a time, either
 * the 6 x 6 grid keyboard or the QWERTY board, typing into a receive window
 * of the caller by synthesised key presses, with a key magnifier and
 * character filters. Every call is made on the thread that created the
 * keyboard (the caller's dialog thread). Calls that find no keyboard do
 * nothing and answer 0.
 * The window and font arguments are the caller's framework objects; only
 * their handles are read. */
#ifndef TVR_SOFTKEYS_H
#define TVR_SOFTKEYS_H

#include "core/WinTypes.h"

#include "TvrExport.h"

#ifdef __cplusplus
class CWnd;
class CFont;
extern "C" {
#else
typedef struct CWnd CWnd;
typedef struct CFont CFont;
#endif

/* Keyboard kind of KEY_CreateKeyboard: 0 the grid keyboard, any other
 * value the QWERTY keyboard. */
typedef int KEY_KIND;
#define KEY_KIND_GRID 0
#define KEY_KIND_QWERTY 1

/* Layouts: 0 letters, 1 letters typed in upper case, 2 digits and the
 * characters above them, 3 punctuation. */
typedef int KEY_MODE;

/* ---- Character filters ----
 * One character list (allow or deny) or up to five ranges (allow or deny,
 * both ends inclusive). While the list is set it alone decides. While any
 * range is set, a character that no range holds is refused. Backspace,
 * Left and Right (and Space on the grid keyboard) are never filtered.
 * Creating a keyboard and closing it clear every filter. */

/* Sets the list (count is 8 bits: 256 arrives as 0, an empty list). 0 when
 * chars is null. */
BOOL KEY_AddCharsFilter(const char* chars, unsigned char count, BOOL allow) TVR_NOTHROW;
/* Takes the first free range slot; 0 when all five are in use. */
BOOL KEY_AddRangeFilter(unsigned char low, unsigned char high, BOOL allow) TVR_NOTHROW;
/* Frees the first range slot of that kind, low and high. */
void KEY_RemoveCharFilter(unsigned char low, unsigned char high, BOOL allow) TVR_NOTHROW;
/* Clears the list and every range. */
void KEY_RemoveAllCharFilter(void) TVR_NOTHROW;

/* ---- Keyboard ---- */

/* Creates the keyboard window, hidden: a top-level window owned by parent
 * at rect in screen coordinates when popup is non-zero (no id), else a
 * child of parent with the id. 0 while a keyboard exists or when the
 * window cannot be made. */
BOOL KEY_CreateKeyboard(KEY_KIND kind, CWnd* parent, const RECT* rect, BOOL popup, UINT id) TVR_NOTHROW;
/* Destroys the keyboard and clears the filters; harmless without one. */
void KEY_CloseKeyboard(void) TVR_NOTHROW;
/* Non-zero forbids the keyboard's own hide key (grid) or Enter (QWERTY)
 * to hide it. Kept by the keyboard across close and create. */
void KEY_DisableKeyboardHide(BOOL disable) TVR_NOTHROW;
KEY_MODE KEY_GetKeyboardMode(void) TVR_NOTHROW;
/* Values above 3 are ignored. */
void KEY_SetKeyboardMode(KEY_MODE mode) TVR_NOTHROW;
BOOL KEY_IsKeyboardVisible(void) TVR_NOTHROW;
/* Moves the keyboard to the rectangle and repaints it. */
void KEY_MoveKeyboard(const RECT* rect) TVR_NOTHROW;
/* The window made active before each typed key; null is ignored. */
void KEY_SetReceiveWindow(CWnd* wnd) TVR_NOTHROW;
/* The label font; the caller keeps it alive while a keyboard exists. The
 * magnifier takes the font that is set when the keyboard is created. */
void KEY_SetTextFont(CFont* font) TVR_NOTHROW;
/* Shows the keyboard without activating it, or hides it. */
void KEY_ShowKeyboard(BOOL show) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
