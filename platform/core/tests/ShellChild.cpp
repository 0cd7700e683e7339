// A program for the shell tests: writes its words, one a line, to the file
// that SHELL_TEST_OUT names, then its terminal root, and ends with code 7.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* pszOut = std::getenv("SHELL_TEST_OUT");
    if (pszOut == nullptr) return 1;
    FILE* pFile = std::fopen(pszOut, "w");
    if (pFile == nullptr) return 2;
    for (int i = 1; i < argc; ++i) std::fprintf(pFile, "%s\n", argv[i]);
    const char* pszRoot = std::getenv("TERMINAL_ROOT");
    std::fprintf(pFile, "%s\n", pszRoot ? pszRoot : "");
    std::fclose(pFile);
    return 7;
}
