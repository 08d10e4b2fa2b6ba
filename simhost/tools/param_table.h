// The parameter table the plug-in added at params setup, printed one line a
// parameter, for the simhost program and its fixture.
#pragma once

#include <cstdio>

namespace brenvallis::simhost {

class SimHost;

// Runs params setup on `host` and prints the result, every added definition,
// the parameter count and the custom-UI registration. Returns the params
// setup result.
int printParamTable(SimHost& host, std::FILE* out);

}  // namespace brenvallis::simhost
