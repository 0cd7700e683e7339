// The entry of a program written against the framework: its application
// object does the rest.
#include "ui/AfxWin.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
