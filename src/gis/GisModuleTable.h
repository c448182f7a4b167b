// The program's side of the module, as the module's code sees it: the host table the program gave
// at load (formats/GisModule.h).
#pragma once

#include <string>

// A journal line of the program.
void HostMessage(const std::string &line);
// A warning of the program: a journal line and, from the command line, standard error.
void HostWarning(const std::string &line);
