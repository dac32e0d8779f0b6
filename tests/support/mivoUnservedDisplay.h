#pragma once

#include <string>

// An X display name (":N") that no server on this machine answers: neither
// its socket file nor its abstract socket takes a connection.
std::string mivoUnservedDisplay();
