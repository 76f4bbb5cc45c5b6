#pragma once
// The reader process's side of the navigation: serves the player's
// requests (dvd_nav_protocol.h) on one stream socket with the navigation
// library, until the socket closes. A damaged disc that makes the library
// crash ends this process only.

// Returns the process's exit status: 0 when the player closed the socket.
int RunDvdNavServer(int fd);
