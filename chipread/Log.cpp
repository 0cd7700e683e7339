// Debug lines through the terminal's log.
#include "Log.h"

#include <string>

#include "UtilBase.h"
#include "core/Strings.h"

void ChipLog(std::string_view line)
{
    const std::wstring text = WideFromUtf8(line);
    RetailMsg(L"%s", text.c_str());  // the log's "%s" takes wide text
}
