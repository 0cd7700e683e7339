// Splitting of the command line into its fields.
#include "CommandLine.h"

namespace {
void ClearFields(CommandFields fields)
{
    for (int i = 0; i < COMMAND_FIELD_COUNT; ++i)
        fields[i][0] = L'\0';
}
}

int WirelessCommandLine(const WCHAR* pszCmdLine, CommandFields fields)
{
    ClearFields(fields);
    if (pszCmdLine == nullptr) return 0;

    int nFields = 0;
    int nChars = 0;
    // The terminating zero is walked too: it ends the last field.
    for (const WCHAR* p = pszCmdLine; nFields < COMMAND_FIELD_COUNT; ++p) {
        const WCHAR ch = *p;
        if (ch == L' ' || ch == L'\0') {
            if (nChars > 0) {
                fields[nFields][nChars] = L'\0';
                ++nFields;
                nChars = 0;
            }
            if (ch == L'\0') break;
            continue;
        }
        // Room for 31 characters and the terminator: a longer field spoils
        // the whole line rather than being cut into something else.
        if (nChars >= COMMAND_FIELD_CHARS - 1) {
            ClearFields(fields);
            return 0;
        }
        fields[nFields][nChars++] = (ch >= L'A' && ch <= L'Z') ? WCHAR(ch - L'A' + L'a') : ch;
    }
    return nFields >= 2 ? 1 : 0;
}
