/*
 * Changes the test's own environment; setenv overwrites any existing value.
 */
#include "Environment.h"

#include <stdlib.h>

void SetEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }
