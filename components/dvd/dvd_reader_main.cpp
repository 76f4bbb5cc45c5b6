// corvala-dvd-reader: the process in which the DVD player's navigation
// reads a disc. The player starts it with a stream socket as its standard
// input and output.

#include "components/dvd/dvd_nav_server.h"

int main() { return RunDvdNavServer(0); }
