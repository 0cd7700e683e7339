// The ICAO 9303 check digit: weights 7, 3, 1 over the character values.
#pragma once

// 0 when the last of nLength characters is the check digit of the others;
// -1 when it is not or a character lies above 'Z'.
int CheckMrzField(const char* pszField, int nLength);
